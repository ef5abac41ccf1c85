import { describe, expect, it } from 'vitest';
import type { WorkspaceItem } from '../model/types';
import { testItem as item } from '../testing/workspaceFactories';
import { recentlyUsed, sectionsByModule, sectionsByPlatformGroup } from './itemSections';

const keysOf = (sections: { key: string; items: WorkspaceItem[] }[]) => sections.map((s) => [s.key, s.items.map((i) => i.id)]);

describe('item sections', () => {
  it('follow the module order, hide empty modules and keep items of an unknown module last', () => {
    const items = [item('key', 'apikey'), item('site', 'website'), item('odd', 'legacy'), item('db', 'database'), item('site2', 'website')];
    expect(keysOf(sectionsByModule(items))).toEqual([
      ['website', ['site', 'site2']],
      ['database', ['db']],
      ['apikey', ['key']],
      ['other', ['odd']],
    ]);
  });

  it('group platform items by their platform type, with ungrouped ones in a last section', () => {
    const items = [
      item('pay', 'platform', { fields: { platformType: 'payment' } }),
      item('s3', 'platform', { fields: { platformType: 'cloud' } }),
      item('odd', 'platform', { fields: { platformType: 'weather' } }),
      item('none', 'platform'),
    ];
    expect(keysOf(sectionsByPlatformGroup(items, ['social', 'cloud', 'payment']))).toEqual([
      ['cloud', ['s3']],
      ['payment', ['pay']],
      ['other', ['odd', 'none']],
    ]);
  });
});

describe('recently used strip', () => {
  it('takes items with a last use (this device first, else the stored access), newest first, up to the limit', () => {
    const items = [
      item('never', 'website'),
      item('stored', 'website', { lastAccessedAt: 300 }),
      item('local', 'website', { lastAccessedAt: 10 }),
      item('old', 'website'),
      item('newest', 'website'),
    ];
    const local: Record<string, number> = { local: 500, old: 100, newest: 900 };
    expect(recentlyUsed(items, (id) => local[id], 3).map((entry) => entry.id)).toEqual(['newest', 'local', 'stored']);
  });
});
