import { describe, expect, it } from 'vitest';
import { DIARIES, NOTES, SNIPPETS, TRASH, type FileNode } from '../../files/fileNodes';
import { indexTree } from '../../files/treeLogic';
import { categoryRoute, documentCategory } from './documentRoutes';

const at = new Date(0);
const node = (id: string, parentId: string | undefined, extra: Partial<FileNode> = {}): FileNode => ({
  id,
  name: id,
  type: 'file',
  parentId,
  path: id,
  createdAt: at,
  updatedAt: at,
  ...extra,
});

const nodes = [
  node(NOTES, undefined, { type: 'folder' }),
  node(SNIPPETS, undefined, { type: 'folder' }),
  node(DIARIES, undefined, { type: 'folder' }),
  node(TRASH, undefined, { type: 'folder' }),
  node('folder', SNIPPETS, { type: 'folder' }),
  node('nested', 'folder'),
  node('diary', DIARIES),
  node('note', NOTES),
  node('binned', TRASH, { deletedAt: at }),
  node('stray', undefined),
];
const index = indexTree(nodes);

describe('where a document opens', () => {
  it.each([
    ['nested', 'snippets', '/docs/snippets'],
    ['diary', 'diaries', '/docs/diaries'],
    ['note', 'notes', '/docs/notes'],
    ['binned', 'trash', '/trash'],
    ['stray', 'other', '/docs/notes'],
  ])('%s is in %s and opens at %s', (id, category, route) => {
    const found = documentCategory(index, index.byId.get(id)!);
    expect(found).toBe(category);
    expect(categoryRoute(found)).toBe(route);
  });
});
