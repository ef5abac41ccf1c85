import { describe, expect, it } from 'vitest';
import { seededRandom } from '../runtime/testing/seededRandom';
import type { TreeNode } from '../vault/layout/manifest';
import type { Stamp } from './stamps';
import {
  diffTree,
  emptyTreeFacts,
  factsBy,
  highestTime,
  joinFacts,
  materialiseTree,
  carrySuperseded,
  emptySuperseded,
  type DocumentPresence,
  type TreeFacts,
} from './treeFacts';

const T = '2024-01-01T00:00:00.000Z';
const NOTES = 'root_notes';

function folder(id: string, parentId?: string, name = id): TreeNode {
  return { id, name, type: 'folder', path: '', createdAt: T, updatedAt: T, ...(parentId ? { parentId } : {}) };
}

function file(id: string, parentId: string, name = id): TreeNode {
  return { id, name, type: 'file', path: '', createdAt: T, updatedAt: T, parentId };
}

/** Every document named by a file node is present unless listed as gone. */
function presence(gone: string[] = []): (id: string) => DocumentPresence {
  return (id) => (gone.includes(id) ? 'gone' : 'present');
}

function show(facts: TreeFacts, listed: TreeNode[] = [], gone: string[] = []): TreeNode[] {
  return materialiseTree(facts, listed, { documentPresence: presence(gone), fallbackParent: NOTES });
}

/**
 * A device: the facts it knows and the tree it shows; `change` edits the
 * tree and records the change. A document whose node it removes is purged,
 * and the purge reaches the others with its facts.
 */
class Device {
  facts: TreeFacts = emptyTreeFacts();
  tree: TreeNode[] = [];
  gone = new Set<string>();
  private time = 0;

  constructor(readonly id: string) {}

  /** A clock of its own that stays above every stamp the device has seen, as the engine's does. */
  stamp(): Stamp {
    this.time = Math.max(this.time, highestTime(this.facts)) + 1;
    return [this.time, this.id];
  }

  change(edit: (nodes: TreeNode[]) => TreeNode[]): void {
    const next = edit(structuredClone(this.tree));
    const kept = new Set(next.map((n) => n.id));
    for (const node of this.tree) if (node.type === 'file' && !kept.has(node.id)) this.gone.add(node.id);
    this.facts = joinFacts(this.facts, diffTree(this.facts, this.tree, next, this.stamp()));
    this.tree = show(this.facts, next, [...this.gone]);
  }

  receive(other: Device): void {
    this.facts = joinFacts(this.facts, factsBy(other.facts, other.id));
    for (const id of other.gone) this.gone.add(id);
    this.tree = show(this.facts, this.tree, [...this.gone]);
  }
}

const rename = (id: string, name: string) => (nodes: TreeNode[]) => nodes.map((n) => (n.id === id ? { ...n, name } : n));
const move = (id: string, parentId: string) => (nodes: TreeNode[]) => {
  const moved = nodes.find((n) => n.id === id)!;
  return [...nodes.filter((n) => n.id !== id), { ...moved, parentId }];
};
const remove = (id: string) => (nodes: TreeNode[]) => nodes.filter((n) => n.id !== id);
const add = (node: TreeNode) => (nodes: TreeNode[]) => [...nodes, node];

/** Two devices that share a tree of two folders under the notes root, each with a document. */
function pair(): [Device, Device] {
  const a = new Device('A');
  const b = new Device('B');
  a.change(() => [folder(NOTES), folder('F1', NOTES), folder('F2', NOTES), file('d1', 'F1'), file('d2', 'F2')]);
  b.receive(a);
  return [a, b];
}

const shape = (nodes: TreeNode[]) => nodes.map((n) => `${n.path}${n.type === 'folder' ? '/' : ''}`);

describe('tree facts: two devices', () => {
  it('a device that only received the facts shows the same tree, with paths', () => {
    const [a, b] = pair();
    expect(shape(b.tree)).toEqual(['root_notes/', 'root_notes/F1/', 'root_notes/F1/d1', 'root_notes/F2/', 'root_notes/F2/d2']);
    expect(b.tree).toEqual(a.tree);
  });

  it('changes of different nodes are all kept, whichever side hears first', () => {
    const [a, b] = pair();
    a.change(rename('F1', 'Renamed'));
    b.change(move('d2', 'F1'));
    b.change(add(folder('F3', NOTES)));
    a.receive(b);
    b.receive(a);
    expect(a.tree).toEqual(b.tree);
    expect(shape(a.tree)).toEqual([
      'root_notes/',
      'root_notes/Renamed/',
      'root_notes/Renamed/d1',
      'root_notes/Renamed/d2',
      'root_notes/F2/',
      'root_notes/F3/',
    ]);
  });

  it('the same node renamed on both: the later change wins on both', () => {
    const [a, b] = pair();
    a.change(rename('F1', 'from A'));
    b.change(rename('F1', 'from B'));
    b.change(rename('F2', 'later on B'));
    b.change(rename('F1', 'again B'));
    a.receive(b);
    b.receive(a);
    expect(a.tree).toEqual(b.tree);
    expect(a.tree.find((n) => n.id === 'F1')!.name).toBe('again B');
  });

  it('crossed folder moves leave no cycle: the newest move is undone, on both, and nothing is unreachable', () => {
    const [a, b] = pair();
    a.change(move('F1', 'F2'));
    b.change(move('F2', 'F1'));
    b.change(rename('d2', 'later'));
    a.receive(b);
    b.receive(a);
    expect(a.tree).toEqual(b.tree);
    // Both moves carry time 2; B's counts as later (device B after A), so F2 goes back where it was.
    expect(shape(a.tree)).toEqual([
      'root_notes/',
      'root_notes/F2/',
      'root_notes/F2/later',
      'root_notes/F2/F1/',
      'root_notes/F2/F1/d1',
    ]);
    expect(a.tree).toHaveLength(5);
  });

  it('a folder removed on one device while the other put a document into it comes back', () => {
    const [a, b] = pair();
    a.change(remove('F2'));
    a.change(remove('d2'));
    b.change(add(file('d3', 'F2')));
    a.receive(b);
    b.receive(a);
    expect(a.tree).toEqual(b.tree);
    expect(shape(a.tree)).toEqual(['root_notes/', 'root_notes/F1/', 'root_notes/F1/d1', 'root_notes/F2/', 'root_notes/F2/d3']);
  });

  it('a removal holds against an older change and yields to a newer one', () => {
    const [a, b] = pair();
    b.change(rename('F2', 'before'));
    a.change(remove('d2'));
    a.change(remove('F2'));
    a.receive(b);
    b.receive(a);
    expect(b.tree.map((n) => n.id)).not.toContain('F2');

    b.change(add(folder('F2', NOTES, 'made again')));
    a.receive(b);
    expect(a.tree.find((n) => n.id === 'F2')?.name).toBe('made again');
  });

  it('a document node goes once its document is gone, and stays while it exists', () => {
    const [a] = pair();
    expect(show(a.facts, [], ['d1']).map((n) => n.id)).not.toContain('d1');
    a.change(remove('d2'));
    expect(show(a.facts, [], []).map((n) => n.id)).toContain('d2');
    expect(materialiseTree(a.facts, [], { documentPresence: () => 'unknown', fallbackParent: NOTES }).map((n) => n.id)).not.toContain('d2');
  });

  it('a node whose parent nobody knows goes to the fallback folder', () => {
    const a = new Device('A');
    a.change(() => [folder(NOTES), file('orphan', 'missing-folder')]);
    expect(shape(a.tree)).toEqual(['root_notes/', 'root_notes/orphan']);
  });
});

describe('tree facts: order', () => {
  it('a new node at the end of its folder needs no order fact; moving it to the front does', () => {
    const [a] = pair();
    const appended = diffTree(a.facts, a.tree, [...a.tree, file('d9', 'F1')], [9, 'A']);
    expect(appended.order).toEqual({});
    const [first, ...rest] = a.tree;
    const front = diffTree(a.facts, a.tree, [first!, file('d9', NOTES), ...rest], [9, 'A']);
    expect(Object.keys(front.order)).toEqual([NOTES]);
  });

  it('a reorder on one device and a new child on the other: the reorder holds, the new child follows', () => {
    const [a, b] = pair();
    a.change((nodes) => {
      const f1 = nodes.filter((n) => n.id === 'F1' || n.parentId === 'F1');
      return [...nodes.filter((n) => !f1.includes(n)), ...f1];
    });
    b.change(add(folder('F3', NOTES)));
    a.receive(b);
    b.receive(a);
    expect(a.tree).toEqual(b.tree);
    expect(a.tree.filter((n) => n.parentId === NOTES).map((n) => n.id)).toEqual(['F2', 'F1', 'F3']);
  });
});

describe('tree facts: what a device finds changed', () => {
  it('a stale copy of the tree saved over what sync showed is no change; what the user changed in it is', () => {
    const [a, b] = pair();
    const stale = structuredClone(b.tree);
    a.change(rename('F1', 'renamed on A'));
    a.change(add(folder('F3', NOTES)));
    a.change(remove('d2'));
    b.receive(a);
    const superseded = carrySuperseded(emptySuperseded(), stale, stale, b.tree);
    // The view kept the tree from before, and the user renamed F2 in it.
    const saved = stale.map((node) => (node.id === 'F2' ? { ...node, name: 'renamed on B' } : node));
    const changes = diffTree(b.facts, b.tree, saved, [50, 'B'], superseded);
    expect(Object.keys(changes.nodes)).toEqual(['F2']);
    expect(changes.nodes.F2!.f.name!.v).toBe('renamed on B');
  });

  it('a stale copy saved only after sync looked again, with nothing saved between, is still no change', () => {
    const [a, b] = pair();
    const stale = structuredClone(b.tree);
    a.change(rename('F1', 'renamed on A'));
    b.receive(a);
    const first = carrySuperseded(emptySuperseded(), stale, stale, b.tree);
    // Sync looks again: the tree is as it showed it, so what a stale copy holds is still remembered.
    const second = carrySuperseded(first, b.tree, b.tree, b.tree);
    expect(diffTree(b.facts, b.tree, stale, [60, 'B'], second)).toEqual(emptyTreeFacts());
    // Once a save shows the node as sync showed it (with a change of its own elsewhere), the old name is a change again.
    const saved = b.tree.map((node) => (node.id === 'F2' ? { ...node, name: 'renamed on B' } : node));
    const adopted = carrySuperseded(second, saved, b.tree, b.tree);
    expect(Object.keys(diffTree(b.facts, b.tree, stale, [61, 'B'], adopted).nodes)).toEqual(['F1']);
  });

  it('an unchanged tree gives no facts; an update time alone gives no stamped fact', () => {
    const [a] = pair();
    expect(diffTree(a.facts, a.tree, structuredClone(a.tree), [5, 'A'])).toEqual(emptyTreeFacts());
    const touched = a.tree.map((n) => (n.id === 'd1' ? { ...n, updatedAt: '2025-01-01T00:00:00.000Z' } : n));
    const facts = diffTree(a.facts, a.tree, touched, [5, 'A']);
    expect(facts.nodes).toEqual({ d1: { f: {}, u: '2025-01-01T00:00:00.000Z' } });
  });

  it('nodes of a tree listed before facts were kept take their values from the list', () => {
    const listed = [folder(NOTES), folder('old', NOTES, 'Old folder')];
    expect(shape(show(emptyTreeFacts(), listed))).toEqual(['root_notes/', 'root_notes/Old folder/']);
    const renamed = diffTree(emptyTreeFacts(), listed, [listed[0]!, { ...listed[1]!, name: 'New name' }], [1, 'A']);
    expect(Object.keys(renamed.nodes.old!.f)).toEqual(['name']);
    expect(shape(show(renamed, listed))).toEqual(['root_notes/', 'root_notes/New name/']);
  });
});

describe('tree facts: any order of hearing gives the same tree', () => {
  // Seeded so that a failure can be replayed: TREE_FACTS_SEED=<printed seed>.
  const seed = Number(process.env.TREE_FACTS_SEED ?? Math.floor(Math.random() * 2 ** 32));
  console.log(`tree facts seed: ${seed} (replay with TREE_FACTS_SEED=${seed})`);
  const below = seededRandom(seed);
  /** A number in [0, 1): how the steps below choose. */
  const random = () => below(1_000_000) / 1_000_000;
  const pick = <T>(items: T[]) => items[below(items.length)]!;

  it('three devices with random changes and random exchanges converge, with every node reachable', () => {
    for (let round = 0; round < 60; round++) {
      const devices = [new Device('A'), new Device('B'), new Device('C')];
      devices[0]!.change(() => [folder(NOTES), folder('f0', NOTES), file('d0', 'f0')]);
      for (const device of devices.slice(1)) device.receive(devices[0]!);
      let made = 0;
      for (let step = 0; step < 40; step++) {
        const device = pick(devices);
        if (random() < 0.3) {
          device.receive(pick(devices));
          continue;
        }
        const folders = device.tree.filter((n) => n.type === 'folder');
        const others = device.tree.filter((n) => n.id !== NOTES);
        const choice = random();
        if (choice < 0.25) device.change(add(folder(`f${++made}${device.id}`, pick(folders).id)));
        else if (choice < 0.45) device.change(add(file(`d${++made}${device.id}`, pick(folders).id)));
        else if (choice < 0.65 && others.length > 0) device.change(rename(pick(others).id, `n${step}`));
        else if (choice < 0.85 && others.length > 0) device.change(move(pick(others).id, pick(folders).id));
        else if (others.length > 0) {
          const gone = pick(others);
          if (gone.type === 'folder' && device.tree.some((n) => n.parentId === gone.id)) continue;
          device.change(remove(gone.id));
        }
      }
      // Everyone hears everyone, in two different orders.
      for (const device of devices) for (const other of devices) device.receive(other);
      const everything = devices.reduce((facts, device) => joinFacts(facts, factsBy(device.facts, device.id)), emptyTreeFacts());
      const gone = [...new Set(devices.flatMap((device) => [...device.gone]))];
      const expected = show(everything, [], gone);
      for (const device of devices) expect(device.tree, `seed ${seed}, round ${round}`).toEqual(expected);
      const ids = new Set(expected.map((n) => n.id));
      for (const node of expected) {
        let parent = node.parentId;
        const seen = new Set<string>();
        while (parent !== undefined) {
          expect(ids.has(parent) && !seen.has(parent), `seed ${seed}, round ${round}: ${node.id} unreachable`).toBe(true);
          seen.add(parent);
          parent = expected.find((n) => n.id === parent)!.parentId;
        }
      }
    }
  });
});
