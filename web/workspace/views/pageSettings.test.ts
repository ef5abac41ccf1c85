// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  LEGACY_VIEW_MODE_KEY,
  quickAccessIds,
  readRecentTemplates,
  readViewMode,
  RECENT_TEMPLATES_KEY,
  rememberTemplate,
  storeViewMode,
  VIEW_MODE_KEY,
} from './pageSettings';

const known = new Set(['database', 'server', 'project-website', 'login-account', 'access-credential', 'ai-provider', 'git-repository', 'payment', 'webhook', 'custom-1']);
const exists = (id: string) => known.has(id);

beforeEach(() => localStorage.clear());

describe('view mode', () => {
  it.each([
    [null, 'grid'],
    ['list', 'list'],
    ['grid', 'grid'],
    ['table', 'grid'],
  ])('reads %j as %s', (stored, mode) => {
    if (stored !== null) localStorage.setItem(VIEW_MODE_KEY, stored);
    expect(readViewMode()).toBe(mode);
  });

  it('falls back to the earlier key and stores under the current one', () => {
    localStorage.setItem(LEGACY_VIEW_MODE_KEY, 'list');
    expect(readViewMode()).toBe('list');
    storeViewMode('grid');
    expect(localStorage.getItem(VIEW_MODE_KEY)).toBe('grid');
    expect(readViewMode()).toBe('grid');
  });
});

describe('recent templates', () => {
  it('drops unknown ids and anything that is not a list of texts', () => {
    localStorage.setItem(RECENT_TEMPLATES_KEY, JSON.stringify(['gone', 'webhook', 3, 'webhook', 'server']));
    expect(readRecentTemplates(exists)).toEqual(['webhook', 'server']);
    localStorage.setItem(RECENT_TEMPLATES_KEY, '{"not":"a list"}');
    expect(readRecentTemplates(exists)).toEqual([]);
  });

  it('moves a chosen template to the front and keeps at most eight', () => {
    for (const id of [...known]) rememberTemplate(id, exists);
    expect(readRecentTemplates(exists)).toHaveLength(8);
    rememberTemplate('server', exists);
    expect(readRecentTemplates(exists).slice(0, 2)).toEqual(['server', 'custom-1']);
  });

  it('fills the quick-access row with the usual templates after the recent ones', () => {
    expect(quickAccessIds(['webhook', 'database'], exists)).toEqual([
      'webhook',
      'database',
      'server',
      'project-website',
      'login-account',
      'access-credential',
      'ai-provider',
      'git-repository',
    ]);
  });
});
