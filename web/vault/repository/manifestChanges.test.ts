import { describe, expect, it } from 'vitest';
import { defaultEmptyManifest, type DocumentEntry, type TreeNode } from '../layout/manifest';
import {
  applyChanges,
  applyNodeChanges,
  changesSince,
  createBaseline,
  diffNodes,
  hasChanges,
  nodePlaces,
  touchDocument,
  touchTree,
} from './manifestChanges';
import { seededRandom } from '../../runtime/testing/seededRandom';

function node(id: string, name = id, parentId?: string): TreeNode {
  return { id, name, type: 'file', path: name, createdAt: 't', updatedAt: 't', ...(parentId ? { parentId } : {}) };
}

function nodes(ids: string): TreeNode[] {
  return [...ids].map((id) => node(id));
}

function entry(file: string, revision = 1): DocumentEntry {
  return { file, updatedAt: 1, revision, lastSyncedRevision: 0, revisionId: `r${revision}`, contentHash: 'h', lastWriterDeviceId: 'd', docKeyEnc: 'k' };
}

/** A small seeded generator, so a failing case can be replayed from its seed. */
describe('tree changes', () => {
  it.each([
    ['nothing changed', 'abcd', 'abcd'],
    ['a node renamed', 'abcd', 'abcd'],
    ['a node added at the end', 'abc', 'abcd'],
    ['a node added first', 'abc', 'dabc'],
    ['a node removed', 'abcd', 'abd'],
    ['two nodes swapped', 'abcd', 'acbd'],
    ['the first node moved last', 'abcd', 'bcda'],
    ['reversed', 'abcde', 'edcba'],
    ['everything replaced', 'abc', 'xyz'],
    ['emptied', 'abc', ''],
    ['from empty', '', 'abc'],
  ])('rebuilds the list exactly: %s', (_case, before, after) => {
    const base = nodes(before);
    const current = nodes(after);
    const changes = diffNodes(nodePlaces(base), current);
    if (before === after) expect(changes).toBeNull();
    else expect(applyNodeChanges(base, changes!)).toEqual(current);
  });

  it('finds a removed node even when another id comes twice in its place', () => {
    expect(diffNodes(nodePlaces(nodes('ab')), nodes('aa'))?.removed).toEqual(['b']);
  });

  it('records only the renamed node, not the whole tree', () => {
    const base = Array.from({ length: 10_000 }, (_, i) => node(`n${i}`, `Document ${i}`, 'root'));
    const current = base.map((item) => (item.id === 'n5000' ? { ...item, name: 'Renamed' } : item));
    const changes = diffNodes(nodePlaces(base), current)!;
    expect(changes).toEqual({ removed: [], placed: [{ node: current[5000], after: 'n4999' }] });
    expect(applyNodeChanges(base, changes)).toEqual(current);
  });

  it('rebuilds any mix of removals, additions, moves and renames (seeded)', () => {
    const shape = (list: readonly TreeNode[]) => list.map((item) => `${item.id}:${item.name}`).join(' ');
    for (let seed = 1; seed <= 3000; seed++) {
      const next = seededRandom(seed);
      const base = Array.from({ length: next(12) }, (_, i) => node(`n${i}`));
      const current = base.filter(() => next(4) !== 0).map((item) => (next(5) === 0 ? { ...item, name: `renamed ${seed}` } : item));
      for (let added = next(3); added > 0; added--) current.splice(next(current.length + 1), 0, node(`new${added}`));
      for (let i = current.length - 1; i > 0; i--) {
        if (next(3) === 0) {
          const j = next(i + 1);
          [current[i], current[j]] = [current[j]!, current[i]!];
        }
      }
      const changes = diffNodes(nodePlaces(base), current);
      const rebuilt = changes ? applyNodeChanges(base, changes) : base;
      if (shape(rebuilt) !== shape(current)) expect(shape(rebuilt), `seed ${seed}`).toBe(shape(current));
      // Replaying the same changes again leaves the list as it is: a replay may run twice.
      const twice = changes ? applyNodeChanges(rebuilt, changes) : rebuilt;
      if (shape(twice) !== shape(current)) expect(shape(twice), `seed ${seed} replayed twice`).toBe(shape(current));
    }
  });

  it('puts a node whose predecessor is missing at the end', () => {
    const placed = applyNodeChanges(nodes('ab'), { removed: [], placed: [{ node: node('x'), after: 'gone' }] });
    expect(placed.map((item) => item.id)).toEqual(['a', 'b', 'x']);
  });
});

describe('changes since a stored manifest', () => {
  it('gives the touched entries as they are now, and the removed ones by their file', () => {
    const manifest = defaultEmptyManifest();
    manifest.docs = { a: entry('docs/d_a.enc'), b: entry('docs/d_b.enc') };
    const baseline = createBaseline(manifest);
    expect(hasChanges(changesSince(baseline, manifest))).toBe(false);

    manifest.docs.a = entry('trash/d_a.enc', 2);
    touchDocument(baseline, 'a');
    delete manifest.docs.b;
    touchDocument(baseline, 'b', 'docs/d_b.enc');
    manifest.docs.c = entry('docs/d_c.enc');
    touchDocument(baseline, 'c');
    expect(changesSince(baseline, manifest)).toEqual({
      docs: { a: entry('trash/d_a.enc', 2), c: entry('docs/d_c.enc') },
      purged: { b: 'docs/d_b.enc' },
    });
  });

  it('compares the tree with the tree as stored, even when nodes were changed in place', () => {
    const manifest = defaultEmptyManifest();
    manifest.nodes = nodes('abc');
    manifest.expandedFolders = ['a'];
    const baseline = createBaseline(manifest);
    manifest.nodes[1]!.name = 'renamed in place';
    touchTree(baseline);
    manifest.expandedFolders = ['a', 'c'];
    expect(changesSince(baseline, manifest)).toEqual({
      nodes: { removed: [], placed: [{ node: manifest.nodes[1], after: 'a' }] },
      expandedFolders: ['a', 'c'],
    });
  });

  it('finds every change across comparisons, of shared frozen records and of nodes changed in place alike', () => {
    const manifest = defaultEmptyManifest();
    const [a, b, c] = [Object.freeze(node('a')), node('b'), Object.freeze(node('c'))];
    manifest.nodes = [a, b, c];
    const baseline = createBaseline(manifest);
    manifest.nodes = [a, b, c];
    touchTree(baseline);
    expect(changesSince(baseline, manifest)).toEqual({});

    b.name = 'renamed in place';
    const renamed = Object.freeze({ ...c, name: 'renamed copy' });
    manifest.nodes = [a, b, renamed];
    touchTree(baseline);
    expect(changesSince(baseline, manifest).nodes?.placed).toEqual([
      { node: b, after: 'a' },
      { node: renamed, after: 'b' },
    ]);
  });

  it('turns the stored manifest into the current one when applied', () => {
    const stored = defaultEmptyManifest();
    stored.docs = { a: entry('docs/d_a.enc'), b: entry('docs/d_b.enc') };
    stored.nodes = nodes('abcd');
    const current = structuredClone(stored);
    const baseline = createBaseline(current);
    current.docs.a = entry('docs/d_a.enc', 5);
    touchDocument(baseline, 'a');
    delete current.docs.b;
    touchDocument(baseline, 'b', 'docs/d_b.enc');
    current.nodes = [node('d'), node('a', 'moved'), node('c'), node('e')];
    touchTree(baseline);

    const replayed = structuredClone(stored);
    applyChanges(replayed, JSON.parse(JSON.stringify(changesSince(baseline, current))));
    expect(replayed).toEqual(current);
  });
});
