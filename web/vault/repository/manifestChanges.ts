// Changes of the manifest since a stored version of it, small enough to be
// recorded after every edit: the document entries that changed (or were
// removed), the asset entries added or removed, the tree nodes that changed or moved,
// and the expanded folders.
// Applying them to that stored version gives the manifest as it is now.
import type { AssetEntry, DocumentEntry, Manifest, TreeNode } from '../layout/manifest';

/** Tree changes: nodes that are gone, and nodes that are new, changed or have a new predecessor. */
export interface NodeChanges {
  removed: string[];
  /** In list order; each goes right after `after` (null: first in the list). */
  placed: Array<{ node: TreeNode; after: string | null }>;
}

export interface ManifestChanges {
  /** Entries as they are now. */
  docs?: Record<string, DocumentEntry>;
  /** Removed entries: the id and the path its file had. */
  purged?: Record<string, string>;
  /** Asset entries as they are now (attachments are added, never changed). */
  assets?: Record<string, AssetEntry>;
  /** Ids of the asset entries removed (attachments no document names any more). */
  removedAssets?: string[];
  nodes?: NodeChanges;
  expandedFolders?: string[];
}

/** Same fields, same values; counted without making key lists, as it runs for every node of the tree. */
function sameNode(a: TreeNode, b: TreeNode): boolean {
  const left = a as unknown as Record<string, unknown>;
  const right = b as unknown as Record<string, unknown>;
  let fields = 0;
  for (const key in left) {
    if (left[key] !== right[key]) return false;
    fields += 1;
  }
  for (const key in right) {
    if (!(key in left)) return false;
    fields -= 1;
  }
  return fields === 0;
}

/**
 * Whether `node` equals the stored node `before`. `matched` remembers the
 * nodes already found equal, so a node object handed in again (stored nodes
 * are frozen, see toStoredNode) is not compared field by field every time.
 */
function isSame(before: TreeNode, node: TreeNode, matched: WeakMap<TreeNode, TreeNode>): boolean {
  if (matched.get(node) === before) return true;
  if (!sameNode(before, node)) return false;
  if (Object.isFrozen(node)) matched.set(node, before);
  return true;
}

/** Where a node sits in a list: the node and the id of the one before it. */
interface NodePlace {
  node: TreeNode;
  after: string | null;
}

export type NodePlaces = Map<string, NodePlace>;

export function nodePlaces(nodes: readonly TreeNode[]): NodePlaces {
  const places: NodePlaces = new Map();
  nodes.forEach((node, i) => places.set(node.id, { node, after: i > 0 ? nodes[i - 1]!.id : null }));
  return places;
}

/**
 * The changes that turn `base` into `current`; null when there are none. A
 * node is recorded when it is new, changed, or follows another node than it
 * did. The nodes that are not recorded still follow the node they followed,
 * so each recorded node is replayed with the unrecorded nodes behind it.
 */
export function diffNodes(
  base: NodePlaces,
  current: readonly TreeNode[],
  matched: WeakMap<TreeNode, TreeNode> = new WeakMap(),
): NodeChanges | null {
  const placed: NodeChanges['placed'] = [];
  // The stored nodes met on the way, each once (a list may hold an id twice).
  const kept = new Set<NodePlace>();
  for (let i = 0; i < current.length; i++) {
    const node = current[i]!;
    const after = i > 0 ? current[i - 1]!.id : null;
    const before = base.get(node.id);
    if (before) kept.add(before);
    if (before && before.after === after && isSame(before.node, node, matched)) continue;
    placed.push({ node, after });
  }
  const removed = kept.size === base.size ? [] : [...base].filter(([, place]) => !kept.has(place)).map(([id]) => id);
  return placed.length === 0 && removed.length === 0 ? null : { removed, placed };
}

/**
 * `nodes` with the changes applied. Each placed node moves together with the
 * run of unplaced nodes behind it, to right after its recorded predecessor;
 * a predecessor that is not there puts it last.
 */
export function applyNodeChanges(nodes: readonly TreeNode[], changes: NodeChanges): TreeNode[] {
  const gone = new Set(changes.removed);
  const placedIds = new Set(changes.placed.map(({ node }) => node.id));
  const byId = new Map<string, TreeNode>();
  // A doubly linked list with a head marker (null): every move is a splice.
  const next = new Map<string | null, string | null>([[null, null]]);
  const previous = new Map<string | null, string | null>([[null, null]]);
  const lastId = () => previous.get(null) ?? null;
  const splice = (first: string, last: string, after: string | null) => {
    const following = next.get(after) ?? null;
    next.set(after, first);
    previous.set(first, after);
    next.set(last, following);
    previous.set(following, last);
  };
  const cut = (first: string, last: string) => {
    const before = previous.get(first) ?? null;
    const following = next.get(last) ?? null;
    next.set(before, following);
    previous.set(following, before);
  };
  for (const node of nodes) {
    if (gone.has(node.id) || byId.has(node.id)) continue;
    byId.set(node.id, node);
    splice(node.id, node.id, lastId());
  }
  for (const { node, after } of changes.placed) {
    let last = node.id;
    const moving = new Set([node.id]);
    if (byId.has(node.id)) {
      for (let id = next.get(last) ?? null; id !== null && !placedIds.has(id); id = next.get(id) ?? null) {
        last = id;
        moving.add(id);
      }
      cut(node.id, last);
    }
    byId.set(node.id, node);
    const anchor = after === null || (byId.has(after) && !moving.has(after)) ? after : lastId();
    splice(node.id, last, anchor);
  }
  const result: TreeNode[] = [];
  for (let id = next.get(null) ?? null; id !== null; id = next.get(id) ?? null) result.push(byId.get(id)!);
  return result;
}

/** Applies recorded changes to a manifest, in place. */
export function applyChanges(manifest: Manifest, changes: ManifestChanges): void {
  for (const id of Object.keys(changes.purged ?? {})) delete manifest.docs[id];
  Object.assign(manifest.docs, changes.docs ?? {});
  Object.assign(manifest.assets, changes.assets ?? {});
  for (const id of changes.removedAssets ?? []) delete manifest.assets[id];
  if (changes.nodes) manifest.nodes = applyNodeChanges(manifest.nodes, changes.nodes);
  if (changes.expandedFolders) manifest.expandedFolders = [...changes.expandedFolders];
}

export function hasChanges(changes: ManifestChanges): boolean {
  return (
    Object.keys(changes.docs ?? {}).length > 0 ||
    Object.keys(changes.purged ?? {}).length > 0 ||
    Object.keys(changes.assets ?? {}).length > 0 ||
    (changes.removedAssets?.length ?? 0) > 0 ||
    changes.nodes !== undefined ||
    changes.expandedFolders !== undefined
  );
}

/**
 * A stored version of the manifest, and what changed since: the ids of the
 * documents touched, and whether the tree may have changed. The tree is kept
 * as it was stored, so its changes can be worked out by comparison.
 */
export interface Baseline {
  readonly places: NodePlaces;
  readonly expandedFolders: readonly string[];
  readonly touched: Map<string, string | null>;
  readonly touchedAssets: Set<string>;
  treeTouched: boolean;
  /** The last tree comparison, kept until the tree is touched again. */
  treeDiff?: { nodes: readonly TreeNode[]; changes: NodeChanges | null };
  /** Frozen nodes found equal to their stored node (the value), for the next comparisons. */
  readonly matched: WeakMap<TreeNode, TreeNode>;
}

export function createBaseline(manifest: Manifest): Baseline {
  return {
    // Copies: the nodes may be changed in place later.
    places: nodePlaces(manifest.nodes.map((node) => ({ ...node }))),
    expandedFolders: [...manifest.expandedFolders],
    touched: new Map(),
    touchedAssets: new Set(),
    treeTouched: false,
    matched: new WeakMap(),
  };
}

/** Notes a document change; `removedFile` is the path of the file of a removed entry. */
export function touchDocument(baseline: Baseline, id: string, removedFile: string | null = null): void {
  const earlier = baseline.touched.get(id);
  // A document removed and made again keeps the removed path in mind until it has an entry.
  baseline.touched.set(id, removedFile ?? earlier ?? null);
}

/** Notes an asset entry added or removed. */
export function touchAsset(baseline: Baseline, id: string): void {
  baseline.touchedAssets.add(id);
}

/** Notes that the tree or the expanded folders may have changed. */
export function touchTree(baseline: Baseline): void {
  baseline.treeTouched = true;
  baseline.treeDiff = undefined;
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((value, i) => value === b[i]);
}

/** What turns the baseline's manifest into `manifest`. */
export function changesSince(baseline: Baseline, manifest: Manifest): ManifestChanges {
  const changes: ManifestChanges = {};
  for (const [id, removedFile] of baseline.touched) {
    const entry = manifest.docs[id];
    if (entry) (changes.docs ??= {})[id] = entry;
    else if (removedFile !== null) (changes.purged ??= {})[id] = removedFile;
  }
  for (const id of baseline.touchedAssets) {
    const entry = manifest.assets[id];
    if (entry) (changes.assets ??= {})[id] = entry;
    else (changes.removedAssets ??= []).push(id);
  }
  if (baseline.treeTouched) {
    if (baseline.treeDiff?.nodes !== manifest.nodes) {
      baseline.treeDiff = { nodes: manifest.nodes, changes: diffNodes(baseline.places, manifest.nodes, baseline.matched) };
    }
    if (baseline.treeDiff.changes) changes.nodes = baseline.treeDiff.changes;
    if (!sameList(baseline.expandedFolders, manifest.expandedFolders)) changes.expandedFolders = [...manifest.expandedFolders];
  }
  return changes;
}
