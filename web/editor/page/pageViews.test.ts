import { describe, expect, it } from 'vitest';
import { CONFLICTS, DIARIES, FAVORITES, NOTES, RECENT, SNIPPETS, TRASH, type FileNode } from '../../files/fileNodes';
import {
  clampPaneWidth,
  dropPosition,
  firstDocument,
  focusAfterArrow,
  folderChoices,
  markdownFileName,
  renameFromTitle,
  textStatistics,
  viewForRoute,
  visibleRows,
} from './pageViews';

function node(id: string, type: FileNode['type'], parentId?: string): FileNode {
  const at = new Date(0);
  return { id, name: id, type, path: id, parentId, createdAt: at, updatedAt: at };
}

// notes: [folder A: [folder B: [doc b1]], doc n1]
const nodes = [node('A', 'folder', NOTES), node('B', 'folder', 'A'), node('b1', 'file', 'B'), node('n1', 'file', NOTES)];
const childrenOf = (id: string) => nodes.filter((n) => n.parentId === id);

describe('editor page views', () => {
  it.each([
    ['KnowledgeDocs', 'notes', NOTES, false],
    ['KnowledgeDocs', 'snippets', SNIPPETS, false],
    ['KnowledgeDocs', 'diaries', DIARIES, false],
    ['KnowledgeDocs', 'anything', NOTES, false],
    ['RecentDocs', undefined, RECENT, true],
    ['FavoriteDocs', undefined, FAVORITES, true],
    ['TrashDocs', undefined, TRASH, false],
    ['ConflictDocs', undefined, CONFLICTS, true],
  ])('route %s/%s shows %s', (name, category, id, flat) => {
    expect(viewForRoute(name, category)).toMatchObject({ id, flat });
  });

  it('lists rows of open folders only, with their depth', () => {
    const rows = (open: string[]) =>
      visibleRows(NOTES, childrenOf, (id) => open.includes(id)).map((row) => `${row.node.id}@${row.depth}`);
    expect(rows([])).toEqual(['A@0', 'n1@0']);
    expect(rows(['A'])).toEqual(['A@0', 'B@1', 'n1@0']);
    expect(rows(['A', 'B'])).toEqual(['A@0', 'B@1', 'b1@2', 'n1@0']);
  });

  it('finds the first document depth-first, none in an empty view', () => {
    expect(firstDocument(NOTES, childrenOf)?.id).toBe('b1');
    expect(firstDocument(SNIPPETS, childrenOf)).toBeUndefined();
  });

  it.each([
    [0, true, 'before'],
    [24, true, 'before'],
    [50, true, 'inside'],
    [50, false, 'after'],
    [76, true, 'after'],
  ] as const)('a drop at %d px of 100 (folder: %s) lands %s', (y, folder, position) => {
    expect(dropPosition(y, 100, folder)).toBe(position);
  });

  it.each([
    ['Plan', 'Untitled Note.md', 'Plan.md'],
    ['  Plan  ', 'Untitled Note.md', 'Plan.md'],
    ['   ', 'Untitled Note.md', null],
    ['Plan', 'Plan.MD', null],
    ['Plan', 'Plan', null],
  ])('title %j on %j renames to %j', (title, name, renamed) => {
    expect(renameFromTitle(title, name)).toBe(renamed);
  });

  it.each([
    ['Plan', 'Plan.md'],
    ['Notes.MD', 'Notes.MD'],
    ['v1.2', 'v1.2.md'],
  ])('exports %j as %j', (name, file) => {
    expect(markdownFileName(name)).toBe(file);
  });

  it.each([
    [-1, 'ArrowDown', 5, 0],
    [-1, 'ArrowUp', 5, 4],
    [2, 'ArrowDown', 5, 3],
    [4, 'ArrowDown', 5, 4],
    [0, 'ArrowUp', 5, 0],
    [7, 'ArrowUp', 5, 4],
    [-1, 'ArrowDown', 0, -1],
  ] as const)('from row %d, %s among %d rows focuses row %d', (index, key, count, focused) => {
    expect(focusAfterArrow(index, key, count)).toBe(focused);
  });

  it('offers every folder but the moved one and what lies inside it', () => {
    const ids = (moving: string) => folderChoices(NOTES, childrenOf, moving).map((c) => `${c.node.id}@${c.depth}`);
    expect(ids('n1')).toEqual(['A@0', 'B@1']);
    expect(ids('B')).toEqual(['A@0']);
    expect(ids('A')).toEqual([]);
  });

  it.each([
    ['', null],
    ['one', { lines: 1, words: 1, characters: 3 }],
    ['two words\nand  a\tthird line\n', { lines: 3, words: 6, characters: 28 }],
    ['会议记录 😀', { lines: 1, words: 2, characters: 6 }],
    ['\u00a0lead\u3000and\u2003trail\ufeff', { lines: 1, words: 3, characters: 16 }],
    ['\ud83d lone \ude00 halves', { lines: 1, words: 4, characters: 15 }],
  ])('counts %j', (text, statistics) => {
    expect(textStatistics(text)).toEqual(statistics);
  });

  it('counts as the plain string operations do', () => {
    const text = `${'Paragraph one 😀 with\ttabs\n'.repeat(50)}  \r\n last\u2028line\u00a0`;
    expect(textStatistics(text)).toEqual({
      lines: text.split('\n').length,
      words: text.split(/\s+/u).filter(Boolean).length,
      characters: [...text].length,
    });
  });

  it.each([
    [undefined, 260],
    ['300', 260],
    [Number.NaN, 260],
    [100, 220],
    [333.4, 333],
    [900, 520],
  ])('a pane width of %j is %d', (width, clamped) => {
    expect(clampPaneWidth(width)).toBe(clamped);
  });
});
