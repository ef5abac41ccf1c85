import { describe, expect, it } from 'vitest';
import type { TreeNode } from '../vault/layout/manifest';
import { mergeTrees } from './treeMerge';

function node(id: string, changes: Partial<TreeNode> = {}): TreeNode {
  return {
    id,
    name: id,
    type: 'file',
    parentId: 'root_notes',
    path: `Notes/${id}`,
    createdAt: '2024-01-01T00:00:00.000Z',
    updatedAt: '2024-01-01T00:00:00.000Z',
    ...changes,
  };
}

const root = node('root_notes', { type: 'folder', parentId: undefined, path: 'Notes' });
const ids = (nodes: TreeNode[]) => nodes.map((n) => n.id);

const agreed = (nodes: TreeNode[]) => ({ kind: 'agreed' as const, nodes });

describe('tree merge against the agreed tree', () => {
  const a = node('a');
  const b = node('b');
  const base = [root, a, b];

  it('keeps what each side added, in each side order', () => {
    const merged = mergeTrees(agreed(base), [root, a, node('l1'), b], [root, a, b, node('r1'), node('r2')]);
    expect(ids(merged)).toEqual(['root_notes', 'a', 'l1', 'b', 'r1', 'r2']);
  });

  it('takes the side that changed a node, and the later change when both did', () => {
    const renamedRemotely = node('a', { name: 'remote', updatedAt: '2024-01-02T00:00:00.000Z' });
    const renamedLocally = node('a', { name: 'local', updatedAt: '2024-01-03T00:00:00.000Z' });
    expect(mergeTrees(agreed(base), base, [root, renamedRemotely, b])[1]!.name).toBe('remote');
    expect(mergeTrees(agreed(base), [root, renamedLocally, b], base)[1]!.name).toBe('local');
    expect(mergeTrees(agreed(base), [root, renamedLocally, b], [root, renamedRemotely, b])[1]!.name).toBe('local');
  });

  it('drops what one side removed unchanged, keeps what the other side changed meanwhile', () => {
    expect(ids(mergeTrees(agreed(base), [root, b], base))).toEqual(['root_notes', 'b']);
    expect(ids(mergeTrees(agreed(base), base, [root, a]))).toEqual(['root_notes', 'a']);
    const changed = node('a', { name: 'changed', updatedAt: '2024-01-02T00:00:00.000Z' });
    expect(ids(mergeTrees(agreed(base), [root, changed, b], [root, b]))).toEqual(['root_notes', 'a', 'b']);
  });

  it('brings back a removed folder that still holds a node the other side added', () => {
    const folder = node('f', { type: 'folder', path: 'Notes/f' });
    const inside = node('new', { parentId: 'f', path: 'Notes/f/new' });
    const merged = mergeTrees(agreed([root, folder]), [root, folder, inside], [root]);
    expect(ids(merged)).toEqual(['root_notes', 'f', 'new']);
  });

  it('a rename on one side and a later save of the same node on the other keep both', () => {
    const renamed = node('a', { name: 'renamed', updatedAt: '2024-01-02T00:00:00.000Z' });
    const saved = node('a', { updatedAt: '2024-01-03T00:00:00.000Z' });
    const merged = mergeTrees(agreed(base), [root, saved, b], [root, renamed, b]);
    expect(merged[1]).toMatchObject({ name: 'renamed', updatedAt: '2024-01-03T00:00:00.000Z' });
  });

  it('keeps the node of a document with unpublished changes, with its folder', () => {
    const folder = node('f', { type: 'folder', path: 'Notes/f' });
    const inside = node('doc', { parentId: 'f', path: 'Notes/f/doc' });
    const merged = mergeTrees(agreed([root, folder, inside]), [root, folder, inside], [root], new Set(['doc']));
    expect(ids(merged)).toEqual(['root_notes', 'f', 'doc']);
  });

  it('a remote node before every shared one goes first', () => {
    expect(ids(mergeTrees(agreed([]), [root], [node('early'), root]))).toEqual(['early', 'root_notes']);
  });
});

describe('tree merge when only the time of the last agreement is known', () => {
  const since = { kind: 'since' as const, agreedAt: Date.parse('2024-01-05T00:00:00.000Z') };
  const old = node('old');
  const madeLater = node('new', { createdAt: '2024-01-06T00:00:00.000Z', updatedAt: '2024-01-06T00:00:00.000Z' });

  it('a local node from before the agreement that the remote lacks was removed there', () => {
    expect(ids(mergeTrees(since, [root, old], [root]))).toEqual(['root_notes']);
  });

  it('a local node made or changed after the agreement stays', () => {
    const changed = node('old', { name: 'renamed', updatedAt: '2024-01-06T00:00:00.000Z' });
    expect(ids(mergeTrees(since, [root, madeLater, changed], [root]))).toEqual(['root_notes', 'new', 'old']);
  });

  it('takes the remote node unless the local one changed after the agreement', () => {
    const remoteRename = node('old', { name: 'remote', updatedAt: '2024-01-04T00:00:00.000Z' });
    expect(mergeTrees(since, [root, old], [root, remoteRename])[1]!.name).toBe('remote');
    const localRename = node('old', { name: 'local', updatedAt: '2024-01-07T00:00:00.000Z' });
    expect(mergeTrees(since, [root, localRename], [root, remoteRename])[1]!.name).toBe('local');
  });

  it('keeps every node only the remote has', () => {
    expect(ids(mergeTrees(since, [root], [root, old]))).toEqual(['root_notes', 'old']);
  });
});
