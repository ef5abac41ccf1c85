// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  localStorage.clear();
  vi.resetModules();
});

/** The settings as a new page (a restart) reads them from local settings. */
const restart = async () => (await import('./codeSettings')).readCodeSettings();

describe('code block settings', () => {
  it('are kept across restarts', async () => {
    const settings = await import('./codeSettings');
    settings.setCodeTheme('dracula');
    settings.setCodeFontSize(18);
    settings.setCodeLineNumbers(false);
    settings.setCodeWrapLines(true);
    expect(await restart()).toEqual({ theme: 'dracula', fontSize: 18, lineNumbers: false, wrapLines: true });
  });

  it('start from the defaults, the theme following the light or dark look', async () => {
    const settings = await import('./codeSettings');
    const read = await restart();
    expect(read).toEqual({ theme: null, fontSize: 14, lineNumbers: true, wrapLines: false });
    expect([settings.effectiveCodeTheme(read, false), settings.effectiveCodeTheme(read, true)]).toEqual(['github-light', 'github-dark']);
  });

  it('read the earlier product keys and copy them forward', async () => {
    localStorage.setItem('kesti-code-theme', 'nord');
    localStorage.setItem('kesti-code-font-size', '12');
    localStorage.setItem('kesti-code-line-numbers', 'false');
    localStorage.setItem('kesti-code-wrap-lines', 'true');
    expect(await restart()).toEqual({ theme: 'nord', fontSize: 12, lineNumbers: false, wrapLines: true });
    expect(localStorage.getItem('zarel-code-theme')).toBe('nord');
  });

  it.each([
    ['an unknown theme', 'zarel-code-theme', 'solarized-purple', { theme: null }],
    ['a font size above the range', 'zarel-code-font-size', '40', { fontSize: 24 }],
    ['a font size below the range', 'zarel-code-font-size', '3', { fontSize: 10 }],
    ['a font size that is no number', 'zarel-code-font-size', 'big', { fontSize: 14 }],
  ])('ignore or clamp %s', async (_case, key, value, expected) => {
    localStorage.setItem(key, value);
    expect(await restart()).toMatchObject(expected);
  });

  it('keep the font size within 10 to 24 px when changed', async () => {
    const settings = await import('./codeSettings');
    settings.setCodeFontSize(9);
    expect(settings.codeSettings.fontSize).toBe(10);
    settings.setCodeFontSize(25);
    expect(localStorage.getItem('zarel-code-font-size')).toBe('24');
  });
});
