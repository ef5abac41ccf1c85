import { describe, expect, it } from 'vitest';
import type { FileNode } from './fileNodes';
import { normalizeViewConfig, normalizeViewConfigs, sortSiblings, type FileTreeViewConfig } from './treeSort';

function node(name: string, type: FileNode['type'], updated: string): FileNode {
  const at = new Date(`2024-05-${updated}T00:00:00.000Z`);
  return { id: name, name, type, path: name, createdAt: at, updatedAt: at };
}

// List (manual) order.
const siblings = [
  node('b.md', 'file', '03'),
  node('Zeta', 'folder', '01'),
  node('a.txt', 'file', '05'),
  node('item 10.md', 'file', '02'),
  node('Alpha', 'folder', '04'),
  node('item 9.md', 'file', '06'),
];

describe('sortSiblings', () => {
  it.each<[FileTreeViewConfig, string[]]>([
    [{ sortMode: 'manual', foldersFirst: false }, ['b.md', 'Zeta', 'a.txt', 'item 10.md', 'Alpha', 'item 9.md']],
    [{ sortMode: 'manual', foldersFirst: true }, ['Zeta', 'Alpha', 'b.md', 'a.txt', 'item 10.md', 'item 9.md']],
    [{ sortMode: 'name', foldersFirst: false }, ['a.txt', 'Alpha', 'b.md', 'item 9.md', 'item 10.md', 'Zeta']],
    [{ sortMode: 'name', foldersFirst: true }, ['Alpha', 'Zeta', 'a.txt', 'b.md', 'item 9.md', 'item 10.md']],
    [{ sortMode: 'updatedAt', foldersFirst: false }, ['item 9.md', 'a.txt', 'Alpha', 'b.md', 'item 10.md', 'Zeta']],
    [{ sortMode: 'updatedAt', foldersFirst: true }, ['Alpha', 'Zeta', 'item 9.md', 'a.txt', 'b.md', 'item 10.md']],
    [{ sortMode: 'type', foldersFirst: false }, ['Alpha', 'Zeta', 'b.md', 'item 9.md', 'item 10.md', 'a.txt']],
  ])('%o', (config, expected) => {
    expect(sortSiblings(siblings, config).map((current) => current.name)).toEqual(expected);
  });
});

describe('view settings', () => {
  it.each([
    [{ sortMode: 'name', foldersFirst: false }, { sortMode: 'name', foldersFirst: false }],
    [{ sortMode: 'size' }, { sortMode: 'manual', foldersFirst: true }],
    [{ foldersFirst: 'yes' }, { sortMode: 'manual', foldersFirst: true }],
    [null, { sortMode: 'manual', foldersFirst: true }],
  ])('%o reads as %o', (stored, expected) => {
    expect(normalizeViewConfig(stored)).toEqual(expected);
  });

  it.each([
    ['a list', ['x']],
    ['text', 'name'],
    ['nothing', null],
  ])('a stored map that is %s reads as empty', (_case, stored) => {
    expect(normalizeViewConfigs(stored)).toEqual({});
  });

  it('normalises every entry of a stored map', () => {
    expect(normalizeViewConfigs({ __all__: { sortMode: 'type' }, f: { sortMode: 'bad', foldersFirst: false } })).toEqual({
      __all__: { sortMode: 'type', foldersFirst: true },
      f: { sortMode: 'manual', foldersFirst: false },
    });
  });
});
