import { describe, expect, it } from 'vitest';
import { testItem } from '../testing/workspaceFactories';
import { moduleEntries, moduleRoute } from './moduleNav';

const item = (type: string) => testItem(type, type);

const shown = (entries: ReturnType<typeof moduleEntries>) => entries.map((entry) => [entry.module, entry.count, entry.disabled]);

describe('console module entries', () => {
  it('list every module of a project with counts', () => {
    const entries = moduleEntries('project', [item('server'), item('server'), item('website')], true);
    expect(entries).toHaveLength(10);
    expect(shown(entries).slice(0, 2)).toEqual([
      ['all', 3, false],
      ['website', 1, false],
    ]);
    expect(entries.find((entry) => entry.module === 'server')?.count).toBe(2);
  });

  it('disable every entry without a current project', () => {
    expect(moduleEntries('project', [], false).every((entry) => entry.disabled && entry.count === null)).toBe(true);
  });

  it('show only personal modules that hold items, and "all" without a count when the space is empty', () => {
    expect(shown(moduleEntries('personal', [item('apikey'), item('server'), item('account'), item('apikey')], false))).toEqual([
      ['all', 4, false],
      ['account', 1, false],
      ['apikey', 2, false],
    ]);
    expect(shown(moduleEntries('personal', [], false))).toEqual([['all', null, false]]);
  });

  it('route "all" to the page and a module to its own path', () => {
    expect(moduleRoute('all')).toBe('/dev-workspace');
    expect(moduleRoute('aiprovider')).toBe('/dev-workspace/module/aiprovider');
  });
});
