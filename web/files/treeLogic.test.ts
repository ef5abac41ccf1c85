import { describe, expect, it } from 'vitest';
import { DEV_WORKSPACE, DIARIES, NOTES, SNIPPETS, TRASH, type FileNode } from './fileNodes';
import {
  copySubtree,
  fitsDepth,
  folderDepth,
  folderHeight,
  indexTree,
  isInTrash,
  liveDocuments,
  moveNode,
  nestTree,
  pushRecent,
  repairDuplicateIds,
  restoreTarget,
  subtreeIds,
  withPaths,
  type MovePosition,
} from './treeLogic';

const DAY = new Date('2024-05-01T00:00:00.000Z');

function node(id: string, type: FileNode['type'], parentId?: string, extra: Partial<FileNode> = {}): FileNode {
  return { id, name: id, type, path: '', createdAt: DAY, updatedAt: DAY, ...(parentId ? { parentId } : {}), ...extra };
}

/**
 * notes: a > a1 > a11 > d3, a > d1, b, d0, e > e1
 * snippets: s1
 * trash: t (from b) > td, tx (from a folder that is gone)
 */
function fixture(): FileNode[] {
  const nodes = [
    node(NOTES, 'folder'),
    node('a', 'folder', NOTES),
    node('a1', 'folder', 'a'),
    node('a11', 'folder', 'a1'),
    node('d3', 'file', 'a11'),
    node('d1', 'file', 'a'),
    node('b', 'folder', NOTES),
    node('d0', 'file', NOTES),
    node('e', 'folder', NOTES),
    node('e1', 'folder', 'e'),
    node(SNIPPETS, 'folder'),
    node('s1', 'file', SNIPPETS),
    node(TRASH, 'folder'),
    node('t', 'folder', TRASH, { originalParentId: 'b', deletedAt: DAY }),
    node('td', 'file', 't'),
    node('tx', 'file', TRASH, { originalParentId: 'gone', deletedAt: DAY }),
    node('w', 'folder', DEV_WORKSPACE),
  ];
  return nodes.reduce((list, current) => withPaths(list, current.id), nodes);
}

function childIds(nodes: FileNode[], parentId: string): string[] {
  return nodes.filter((current) => current.parentId === parentId).map((current) => current.id);
}

describe('depth rule', () => {
  const index = indexTree(fixture());

  it.each([
    [NOTES, 0],
    ['a', 1],
    ['a1', 2],
    ['a11', 3],
    ['d3', 3],
    ['d0', 0],
    ['w', 1],
  ])('depth of %s is %i', (id, depth) => {
    expect(folderDepth(index, id)).toBe(depth);
  });

  it.each([
    ['a', 3],
    ['e', 2],
    ['b', 1],
    ['d0', 0],
  ])('height of %s is %i', (id, height) => {
    expect(folderHeight(index, id)).toBe(height);
  });

  it.each([
    ['a new folder under a1 (2 + 1)', 'a1', 1, true],
    ['a new folder under a11 (3 + 1)', 'a11', 1, false],
    ['a height-2 folder under a (1 + 2)', 'a', 2, true],
    ['a height-2 folder under a1 (2 + 2)', 'a1', 2, false],
    ['a height-3 folder under a root category', NOTES, 3, true],
    ['a document under a11', 'a11', 0, true],
  ])('%s fits: %s', (_case, parentId, height, fits) => {
    expect(fitsDepth(index, parentId, height)).toBe(fits);
  });
});

describe('moveNode', () => {
  it.each<[string, string, string, MovePosition, string, string[]]>([
    ['document into a folder goes to its end', 'd0', 'a', 'inside', 'a', ['a1', 'd1', 'd0']],
    ['reorder before an earlier sibling', 'd0', 'a', 'before', NOTES, ['d0', 'a', 'b', 'e']],
    ['reorder after a later sibling (node was earlier)', 'a', 'b', 'after', NOTES, ['b', 'a', 'd0', 'e']],
    ['reorder after the last sibling', 'a', 'e', 'after', NOTES, ['b', 'd0', 'e', 'a']],
    ['across categories, inside', 'd0', SNIPPETS, 'inside', SNIPPETS, ['s1', 'd0']],
    ['across categories, beside a document there', 'd1', 's1', 'before', SNIPPETS, ['d1', 's1']],
    ['height-2 folder into a depth-1 folder', 'e', 'a', 'inside', 'a', ['a1', 'd1', 'e']],
    ['document into a depth-3 folder', 'd0', 'a11', 'inside', 'a11', ['d3', 'd0']],
  ])('%s', (_case, id, target, position, parentId, siblings) => {
    const outcome = moveNode(fixture(), id, target, position);
    if (outcome.status !== 'moved') throw new Error(`not moved: ${outcome.status}`);
    const moved = outcome.nodes.find((current) => current.id === id)!;
    expect(moved.parentId).toBe(parentId);
    expect(childIds(outcome.nodes, parentId)).toEqual(siblings);
    expect(outcome.nodes).toHaveLength(fixture().length);
  });

  it.each<[string, string, string, MovePosition, 'ignored' | 'depth-limit']>([
    ['onto itself', 'a', 'a', 'inside', 'ignored'],
    ['folder into its own child', 'a', 'a1', 'inside', 'ignored'],
    ['folder beside its own descendant', 'a', 'd3', 'before', 'ignored'],
    ['inside a document', 'd0', 'd1', 'inside', 'ignored'],
    ['missing node', 'nope', 'a', 'inside', 'ignored'],
    ['missing target', 'd0', 'nope', 'inside', 'ignored'],
    ['a root category', SNIPPETS, 'a', 'inside', 'ignored'],
    ['beside a root category (no parent)', 'd0', SNIPPETS, 'before', 'ignored'],
    ['into the trash', 'd0', TRASH, 'inside', 'ignored'],
    ['into a trashed folder', 'd0', 't', 'inside', 'ignored'],
    ['out of the trash', 'td', 'b', 'inside', 'ignored'],
    ['height-2 folder into a depth-2 folder', 'e', 'a1', 'inside', 'depth-limit'],
    ['height-3 folder into a depth-1 folder', 'a', 'b', 'inside', 'depth-limit'],
    ['height-2 folder beside a depth-2 folder', 'e', 'a11', 'after', 'depth-limit'],
  ])('refuses %s', (_case, id, target, position, status) => {
    expect(moveNode(fixture(), id, target, position).status).toBe(status);
  });

  it('recomputes the paths of the moved folder and everything below it', () => {
    const outcome = moveNode(fixture(), 'a1', 'b', 'inside');
    if (outcome.status !== 'moved') throw new Error('not moved');
    const paths = Object.fromEntries(outcome.nodes.map((current) => [current.id, current.path]));
    expect(paths).toMatchObject({ a1: `${NOTES}/b/a1`, a11: `${NOTES}/b/a1/a11`, d3: `${NOTES}/b/a1/a11/d3`, d1: `${NOTES}/a/d1` });
  });

  it('leaves the given list untouched', () => {
    const nodes = fixture();
    const before = structuredClone(nodes);
    moveNode(nodes, 'd0', 'a', 'inside');
    expect(nodes).toEqual(before);
  });
});

describe('trash', () => {
  const nodes = fixture();
  const index = indexTree(nodes);

  it.each([
    ['a document inside a trashed folder', 'td', true],
    ['the trashed folder', 't', true],
    ['a trashed document', 'tx', true],
    ['a live document', 'd1', false],
    ['the trash itself', TRASH, false],
  ])('%s is in the trash: %s', (_case, id, inTrash) => {
    expect(isInTrash(index, index.byId.get(id)!)).toBe(inTrash);
  });

  it.each([
    ['original folder still there', node('x', 'file', TRASH, { originalParentId: 'b' }), 'b'],
    ['original folder gone', node('x', 'file', TRASH, { originalParentId: 'gone' }), NOTES],
    ['original is a root category', node('x', 'file', TRASH, { originalParentId: SNIPPETS }), SNIPPETS],
    ['original is a root category not created yet', node('x', 'file', TRASH, { originalParentId: DIARIES }), DIARIES],
    ['original folder is itself in the trash', node('x', 'file', TRASH, { originalParentId: 't' }), NOTES],
    ['original is a document', node('x', 'file', TRASH, { originalParentId: 'd0' }), NOTES],
    ['no original (it sat inside a trashed folder)', node('x', 'file', 't'), NOTES],
  ])('restore target: %s', (_case, trashed, target) => {
    expect(restoreTarget([...nodes, trashed], 'x')).toBe(target);
  });

  it.each([
    ['fits at its original folder', 'a', 'a'],
    ['would exceed the depth limit there', 'a1', NOTES],
  ])('restore target of a height-2 folder that %s', (_case, original, target) => {
    const trashed = [node('x', 'folder', TRASH, { originalParentId: original }), node('x1', 'folder', 'x')];
    expect(restoreTarget([...nodes, ...trashed], 'x')).toBe(target);
  });

  it('lists a subtree children first, for deletion', () => {
    const ids = subtreeIds(index, 'a');
    expect([...ids].sort()).toEqual(['a', 'a1', 'a11', 'd1', 'd3']);
    expect(ids.indexOf('d3')).toBeLessThan(ids.indexOf('a11'));
    expect(ids.indexOf('a11')).toBeLessThan(ids.indexOf('a1'));
    expect(ids.at(-1)).toBe('a');
  });
});

describe('recent and favourite lists', () => {
  const twenty = Array.from({ length: 20 }, (_, i) => `r${i}`);

  it.each([
    ['a new id goes first', ['x', 'y'], 'z', ['z', 'x', 'y']],
    ['an id already there moves first, once', ['x', 'y', 'z'], 'z', ['z', 'x', 'y']],
    ['the 21st id pushes out the oldest', twenty, 'new', ['new', ...twenty.slice(0, 19)]],
    ['a full list reordered keeps all 20', twenty, 'r19', ['r19', ...twenty.slice(0, 19)]],
  ])('%s', (_case, ids, id, expected) => {
    const result = pushRecent(ids, id);
    expect(result).toEqual(expected);
    expect(result.length).toBeLessThanOrEqual(20);
  });

  it('keeps only existing documents out of the trash, in the given order', () => {
    const index = indexTree(fixture());
    const shown = liveDocuments(index, ['td', 'd1', 'missing', 'a', 'tx', 'd0']).map((current) => current.id);
    expect(shown).toEqual(['d1', 'd0']);
  });
});

describe('copySubtree', () => {
  let counter = 0;
  const makeId = () => `c${++counter}`;

  it.each([
    ['into its own folder gets the copy suffix', 'd0', undefined, 'd0 (副本)'],
    ['into the same folder named explicitly', 'd0', NOTES, 'd0 (副本)'],
    ['into another folder keeps the name', 'd0', 'b', 'd0'],
  ])('a document %s', (_case, id, parentId, name) => {
    const outcome = copySubtree(fixture(), id, parentId, makeId);
    if (outcome.status !== 'copied') throw new Error(outcome.status);
    expect(outcome.copies).toHaveLength(1);
    expect(outcome.copies[0]!.node).toMatchObject({ name, parentId: parentId ?? NOTES, type: 'file' });
    expect(outcome.copies[0]!.node.id).not.toBe(id);
  });

  it('copies a folder with its whole subtree under new ids, parents before children', () => {
    const now = new Date('2025-01-01T00:00:00.000Z');
    const outcome = copySubtree(fixture(), 'a', SNIPPETS, makeId, now);
    if (outcome.status !== 'copied') throw new Error(outcome.status);
    const bySource = new Map(outcome.copies.map((copy) => [copy.sourceId, copy.node]));
    expect([...bySource.keys()].sort()).toEqual(['a', 'a1', 'a11', 'd1', 'd3']);
    expect(bySource.get('a')!.parentId).toBe(SNIPPETS);
    expect(bySource.get('a1')!.parentId).toBe(bySource.get('a')!.id);
    expect(bySource.get('d3')!.parentId).toBe(bySource.get('a11')!.id);
    expect(outcome.copies.every((copy) => copy.node.createdAt === now && copy.node.updatedAt === now)).toBe(true);
    expect(outcome.copies[0]!.sourceId).toBe('a');
  });

  it('drops the trash marks of a copied node', () => {
    const nodes = [...fixture(), node('trashedDoc', 'file', 'b', { deletedAt: DAY, originalParentId: 'b' })];
    const outcome = copySubtree(nodes, 'trashedDoc', 'b', makeId);
    if (outcome.status !== 'copied') throw new Error(outcome.status);
    expect(outcome.copies[0]!.node.deletedAt).toBeUndefined();
    expect(outcome.copies[0]!.node.originalParentId).toBeUndefined();
  });

  it.each([
    ['a folder into itself', 'a', 'a', 'ignored'],
    ['a folder into its own descendant', 'a', 'a11', 'ignored'],
    ['into a document', 'd0', 'd1', 'ignored'],
    ['into the trash', 'd0', TRASH, 'ignored'],
    ['a root category', NOTES, SNIPPETS, 'ignored'],
    ['a height-2 folder into a depth-2 folder', 'e', 'a1', 'depth-limit'],
  ])('refuses %s', (_case, id, parentId, status) => {
    expect(copySubtree(fixture(), id, parentId, makeId).status).toBe(status);
  });
});

describe('repairDuplicateIds', () => {
  it('leaves a list without duplicates as it is', () => {
    const nodes = fixture();
    const result = repairDuplicateIds(nodes, () => 'unused');
    expect(result.changed).toBe(false);
    expect(result.nodes).toEqual(nodes);
  });

  it('renames later duplicates and re-points the children that named the duplicated id to the first new id', () => {
    const nodes = [node('x', 'folder', NOTES), node('x', 'folder', NOTES), node('y', 'file', 'x'), node('x', 'file', NOTES)];
    let counter = 0;
    const result = repairDuplicateIds(nodes, () => `fresh${++counter}`);
    expect(result.changed).toBe(true);
    expect(result.nodes.map((current) => current.id)).toEqual(['x', 'fresh1', 'y', 'fresh2']);
    expect(new Set(result.nodes.map((current) => current.id)).size).toBe(4);
    expect(result.nodes[2]!.parentId).toBe('fresh1');
  });
});

describe('nestTree', () => {
  it('nests children in list order and keeps nodes with a lost parent at the top', () => {
    const nodes = [node(NOTES, 'folder'), node('f', 'folder', NOTES), node('g', 'file', 'f'), node('h', 'file', NOTES), node('lost', 'file', 'gone')];
    const tree = nestTree(nodes);
    expect(tree.map((top) => top.id)).toEqual([NOTES, 'lost']);
    expect(tree[0]!.children!.map((child) => child.id)).toEqual(['f', 'h']);
    expect(tree[0]!.children![0]!.children!.map((child) => child.id)).toEqual(['g']);
  });

  it('survives a cycle in a damaged list', () => {
    const nodes = [node(NOTES, 'folder'), node('p', 'folder', 'q'), node('q', 'folder', 'p')];
    expect(nestTree(nodes).map((top) => top.id)).toEqual([NOTES]);
    expect(folderDepth(indexTree(nodes), 'p')).toBe(2);
  });
});
