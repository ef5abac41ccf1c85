import { describe, expect, it } from 'vitest';
import { testItem } from '../testing/workspaceFactories';
import { sortItems } from './itemSort';

const items = [
  testItem('b', 'account', { name: 'beta', expiresAt: 30, lastAccessedAt: 5 }),
  testItem('z', 'account', { name: 'Zeta', lastAccessedAt: 9 }),
  testItem('a', 'account', { name: 'alpha', expiresAt: 10, lastAccessedAt: 1 }),
  testItem('s', 'account', { name: '数据库', favorite: true, lastAccessedAt: 0 }),
];
const lastUsed = (item: (typeof items)[number]) => item.lastAccessedAt ?? 0;

describe('item order', () => {
  it.each([
    ['default', ['s', 'b', 'z', 'a']],
    ['name', ['s', 'a', 'b', 'z']],
    ['recent', ['s', 'z', 'b', 'a']],
    ['expiry', ['s', 'a', 'b', 'z']],
  ] as const)('%s puts starred items first, then %j', (mode, expected) => {
    expect(sortItems(items, mode, lastUsed).map((item) => item.id)).toEqual(expected);
  });
});
