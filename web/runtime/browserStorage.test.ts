// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { browserStorage } from './browserStorage';

afterEach(() => localStorage.clear());

describe('browserStorage JSON reads', () => {
  it('reads absent and empty entries as null without complaint', () => {
    const error = vi.spyOn(console, 'error');
    localStorage.setItem('empty', '');
    expect(browserStorage.getJson('absent')).toBeNull();
    expect(browserStorage.getJson('empty')).toBeNull();
    expect(error).not.toHaveBeenCalled();
  });

  it('reads unparsable text as null and names the key on the console', () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem('zarel-sync-config', '{broken');
    expect(browserStorage.getJson('zarel-sync-config')).toBeNull();
    expect(error).toHaveBeenCalledWith('[browserStorage] Failed to parse "zarel-sync-config"');
  });

  it('round-trips values through setJson', () => {
    browserStorage.setJson('k', { enabled: true, list: [1, 'a'] });
    expect(localStorage.getItem('k')).toBe('{"enabled":true,"list":[1,"a"]}');
    expect(browserStorage.getJson('k')).toEqual({ enabled: true, list: [1, 'a'] });
  });
});

describe('browserStorage legacy key fallback', () => {
  it('copies a legacy string forward and keeps the legacy entry', () => {
    localStorage.setItem('kesti-language', 'en-US');
    expect(browserStorage.getStringWithFallback('zarel-language', 'kesti-language')).toBe('en-US');
    expect(localStorage.getItem('zarel-language')).toBe('en-US');
    expect(localStorage.getItem('kesti-language')).toBe('en-US');
  });

  it('prefers the current string, even an empty one', () => {
    localStorage.setItem('zarel-theme', '');
    localStorage.setItem('kesti-theme', 'dark');
    expect(browserStorage.getStringWithFallback('zarel-theme', 'kesti-theme')).toBe('');
  });

  it('writes nothing when neither key holds a value', () => {
    expect(browserStorage.getStringWithFallback('zarel-theme', 'kesti-theme')).toBeNull();
    expect(browserStorage.getJsonWithFallback('zarel-sync-config', 'kesti-sync-config')).toBeNull();
    expect(localStorage.length).toBe(0);
  });

  it('replaces an unparsable current JSON value with the legacy one', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    localStorage.setItem('zarel-sync-config', 'not json');
    localStorage.setItem('kesti-sync-config', '{"enabled":false,"autoSync":true}');
    expect(browserStorage.getJsonWithFallback('zarel-sync-config', 'kesti-sync-config')).toEqual({
      enabled: false,
      autoSync: true,
    });
    expect(localStorage.getItem('zarel-sync-config')).toBe('{"enabled":false,"autoSync":true}');
    expect(localStorage.getItem('kesti-sync-config')).toBe('{"enabled":false,"autoSync":true}');
  });

  it('falls back when the current JSON value is null and keeps a current non-null value', () => {
    localStorage.setItem('zarel_editor_full_width', 'null');
    localStorage.setItem('kesti_editor_full_width', 'true');
    expect(browserStorage.getJsonWithFallback('zarel_editor_full_width', 'kesti_editor_full_width')).toBe(true);

    localStorage.setItem('zarel_editor_full_width', 'false');
    expect(browserStorage.getJsonWithFallback('zarel_editor_full_width', 'kesti_editor_full_width')).toBe(false);
  });
});

describe('browserStorage without a usable localStorage', () => {
  it.each<[string, () => never | undefined]>([
    ['missing', () => undefined],
    [
      'blocked',
      () => {
        throw new DOMException('denied', 'SecurityError');
      },
    ],
  ])('%s storage: reads give null, writes and removals do nothing', (_case, getter) => {
    localStorage.setItem('kesti-language', 'en-US');
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(getter as unknown as () => Storage);
    expect(browserStorage.getString('kesti-language')).toBeNull();
    expect(browserStorage.getStringWithFallback('zarel-language', 'kesti-language')).toBeNull();
    expect(browserStorage.getJsonWithFallback('zarel-language', 'kesti-language')).toBeNull();
    expect(() => {
      browserStorage.setString('zarel-language', 'zh-CN');
      browserStorage.setJson('zarel-sync-config', {});
      browserStorage.remove('kesti-language');
    }).not.toThrow();
    vi.restoreAllMocks();
    expect(localStorage.getItem('zarel-language')).toBeNull();
    expect(localStorage.getItem('kesti-language')).toBe('en-US');
  });

  it('does nothing where the page has no window', () => {
    localStorage.setItem('zarel-sync-config', '{"enabled":false}');
    vi.stubGlobal('window', undefined);
    expect(browserStorage.getJson('zarel-sync-config')).toBeNull();
    expect(() => browserStorage.setJson('zarel-sync-config', { enabled: true })).not.toThrow();
    vi.unstubAllGlobals();
    expect(localStorage.getItem('zarel-sync-config')).toBe('{"enabled":false}');
  });
});
