// The document tree as stamped facts, so that every device that has seen
// the same facts shows the same tree, whatever order it saw them in.
//
// Each node's fields are kept in groups (its type, name, creation time, place
// and favourite mark); a group holds the value of its latest change and that
// change's stamp, and the latest stamp wins. A removal is a stamp of its own:
// it holds unless a field changed after it. The order of the children of a
// folder is a fact of the folder. A device finds its own changes by comparing
// its tree with the tree it last showed (`diffTree`), joins them with what
// other devices published (`joinFacts`), and shows what the facts say
// (`materialiseTree`). A manifest's node list serves as the value of groups
// that no fact names (nodes from before facts were kept).
//
// Whatever the facts say, the tree shown never hides anything: a document's
// node is shown while the document exists, a removed folder comes
// back while something shown lies inside it, a node whose parent is unknown
// goes to a fallback folder, and moves that cross (a folder moved into its
// own descendant by two devices at once) are undone newest first, the same
// on every device.
import type { TreeNode } from '../vault/layout/manifest';
import { compareStamps, ZERO_STAMP, type Stamp } from './stamps';

export type FieldGroup = 'type' | 'name' | 'createdAt' | 'place' | 'favorite';
export const FIELD_GROUPS: readonly FieldGroup[] = ['type', 'name', 'createdAt', 'place', 'favorite'];

/** A value of JSON. */
export type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

export interface FieldFact {
  s: Stamp;
  v: Json;
  /** For a place: the parent the node had before this move, so that a move which closes a cycle can be undone. */
  p?: string | null;
}

export interface NodeFacts {
  f: Partial<Record<FieldGroup, FieldFact>>;
  /** When the node was removed. */
  x?: Stamp;
  /** The latest update time seen for the node (ISO 8601); not a stamped fact: the latest one wins. */
  u?: string;
}

export interface TreeFacts {
  nodes: Record<string, NodeFacts>;
  /** Parent id ("" for the top level) to its children's ids in order. */
  order: Record<string, FieldFact>;
}

/** The top level of the tree, as a key of `order`. */
export const TOP = '';

export function emptyTreeFacts(): TreeFacts {
  return { nodes: {}, order: {} };
}

/** The group's value as a node holds it; `place` is [parent, deleted at, original parent]. */
export function groupValue(node: TreeNode, group: FieldGroup): Json {
  switch (group) {
    case 'type':
      return node.type;
    case 'name':
      return node.name;
    case 'createdAt':
      return node.createdAt;
    case 'place':
      return [node.parentId ?? null, node.deletedAt ?? null, node.originalParentId ?? null];
    case 'favorite':
      return node.isFavorite ?? null;
  }
}

function sameJson(a: Json | undefined, b: Json | undefined): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

function laterTime(a: string | undefined, b: string | undefined): string | undefined {
  if (a === undefined) return b;
  if (b === undefined) return a;
  const ta = Date.parse(a);
  const tb = Date.parse(b);
  if (Number.isNaN(tb)) return a;
  if (Number.isNaN(ta)) return b;
  return tb > ta ? b : a;
}

function laterFact<F extends FieldFact>(a: F | undefined, b: F | undefined): F | undefined {
  if (!a) return b;
  if (!b) return a;
  const order = compareStamps(a.s, b.s);
  // Two facts under one stamp are one change; the larger value settles a damaged pair the same way everywhere.
  if (order === 0) return JSON.stringify(b.v) > JSON.stringify(a.v) ? b : a;
  return order > 0 ? a : b;
}

function laterRemoval(a: Stamp | undefined, b: Stamp | undefined): Stamp | undefined {
  if (!a) return b;
  if (!b) return a;
  return compareStamps(a, b) >= 0 ? a : b;
}

function joinNode(a: NodeFacts | undefined, b: NodeFacts): NodeFacts {
  if (!a) return { f: { ...b.f }, ...(b.x ? { x: b.x } : {}), ...(b.u ? { u: b.u } : {}) };
  const f: NodeFacts['f'] = {};
  for (const group of FIELD_GROUPS) {
    const fact = laterFact(a.f[group], b.f[group]);
    if (fact) f[group] = fact;
  }
  const x = laterRemoval(a.x, b.x);
  const u = laterTime(a.u, b.u);
  return { f, ...(x ? { x } : {}), ...(u ? { u } : {}) };
}

/** Every fact of both, the later one where both name the same thing. */
export function joinFacts(a: TreeFacts, b: TreeFacts): TreeFacts {
  const nodes: Record<string, NodeFacts> = { ...a.nodes };
  for (const [id, node] of Object.entries(b.nodes)) nodes[id] = joinNode(nodes[id], node);
  const order: Record<string, FieldFact> = { ...a.order };
  for (const [parent, fact] of Object.entries(b.order)) order[parent] = laterFact(order[parent], fact)!;
  return { nodes, order };
}

/** The facts made by `device`, as its record publishes them. */
export function factsBy(facts: TreeFacts, device: string): TreeFacts {
  const nodes: Record<string, NodeFacts> = {};
  for (const [id, node] of Object.entries(facts.nodes)) {
    const f: NodeFacts['f'] = {};
    let any = false;
    for (const group of FIELD_GROUPS) {
      const fact = node.f[group];
      if (fact && fact.s[1] === device) {
        f[group] = fact;
        any = true;
      }
    }
    const removed = node.x && node.x[1] === device ? node.x : undefined;
    if (!any && !removed) continue;
    nodes[id] = { f, ...(removed ? { x: removed } : {}), ...(node.u ? { u: node.u } : {}) };
  }
  const order: Record<string, FieldFact> = {};
  for (const [parent, fact] of Object.entries(facts.order)) if (fact.s[1] === device) order[parent] = fact;
  return { nodes, order };
}

/** The latest time of any stamp in the facts. */
export function highestTime(facts: TreeFacts): number {
  let highest = 0;
  for (const node of Object.values(facts.nodes)) {
    for (const fact of Object.values(node.f)) if (fact && fact.s[0] > highest) highest = fact.s[0];
    if (node.x && node.x[0] > highest) highest = node.x[0];
  }
  for (const fact of Object.values(facts.order)) if (fact.s[0] > highest) highest = fact.s[0];
  return highest;
}

// --- reading the facts ------------------------------------------------------------------

interface Resolved {
  node: TreeNode;
  removed: boolean;
  /** When the node got its present place; the newest move of a cycle is undone first. */
  placedAt: Stamp;
  previousParent: string | null;
  /** The stamp of its creation, ordering children that no order fact names. */
  born: Stamp;
}

function latestFieldStamp(node: NodeFacts): Stamp {
  let latest: Stamp = ZERO_STAMP;
  for (const fact of Object.values(node.f)) if (fact && compareStamps(fact.s, latest) > 0) latest = fact.s;
  return latest;
}

function asString(value: Json | undefined): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

/** A node as the facts give it, groups without a fact taken from the listed node; null when its type is unknown. */
function resolveNode(id: string, facts: NodeFacts | undefined, listed: TreeNode | undefined): Resolved | null {
  const value = (group: FieldGroup): Json | undefined => {
    const fact = facts?.f[group];
    if (fact) return fact.v;
    return listed ? groupValue(listed, group) : undefined;
  };
  const type = value('type');
  if (type !== 'file' && type !== 'folder') return null;
  const place = value('place');
  const [parentId, deletedAt, originalParentId] = Array.isArray(place) ? place : [null, null, null];
  const updatedAt = laterTime(facts?.u, listed?.updatedAt);
  const createdAt = asString(value('createdAt')) ?? updatedAt ?? new Date(0).toISOString();
  const node: TreeNode = {
    id,
    name: asString(value('name')) ?? '',
    type,
    path: '',
    createdAt,
    updatedAt: updatedAt ?? createdAt,
  };
  if (typeof parentId === 'string') node.parentId = parentId;
  if (typeof deletedAt === 'string') node.deletedAt = deletedAt;
  if (typeof originalParentId === 'string') node.originalParentId = originalParentId;
  const favorite = value('favorite');
  if (typeof favorite === 'boolean') node.isFavorite = favorite;
  const removal = facts?.x;
  return {
    node,
    removed: removal !== undefined && compareStamps(removal, latestFieldStamp(facts!)) > 0,
    placedAt: facts?.f.place?.s ?? ZERO_STAMP,
    previousParent: facts?.f.place?.p ?? null,
    born: facts?.f.type?.s ?? ZERO_STAMP,
  };
}

/**
 * The children in their order: those the parent's order fact names in its
 * order, then the others by creation, then by their place in the listed tree.
 */
export function childOrder(
  parentKey: string,
  ids: readonly string[],
  facts: TreeFacts,
  born: (id: string) => Stamp,
  listedRank: (id: string) => number,
): string[] {
  const listed = facts.order[parentKey]?.v;
  const rank = new Map<string, number>();
  if (Array.isArray(listed)) listed.forEach((id, i) => typeof id === 'string' && !rank.has(id) && rank.set(id, i));
  return [...ids].sort((a, b) => {
    const ra = rank.get(a);
    const rb = rank.get(b);
    if (ra !== undefined && rb !== undefined) return ra - rb;
    if (ra !== undefined) return -1;
    if (rb !== undefined) return 1;
    const [ba, bb] = [born(a), born(b)];
    const byBirth = compareStamps(ba, bb);
    if (byBirth !== 0) return byBirth;
    // Only nodes from before facts were kept fall back to the list they came in.
    const byList = ba === ZERO_STAMP || ba[0] === 0 ? listedRank(a) - listedRank(b) : 0;
    return byList || (a < b ? -1 : a > b ? 1 : 0);
  });
}

/** What is known of a document: its entry exists, it was deleted, or neither (its entry has not arrived). */
export type DocumentPresence = 'present' | 'gone' | 'unknown';

export interface MaterialiseOptions {
  documentPresence: (id: string) => DocumentPresence;
  /** Where a node goes whose parent is unknown. */
  fallbackParent: string;
}

/** A document's node is shown while the document exists, and hidden once it is gone; before its entry arrives, as the facts say. */
function isShown(resolved: Resolved, options: MaterialiseOptions): boolean {
  if (resolved.node.type === 'folder') return !resolved.removed;
  const presence = options.documentPresence(resolved.node.id);
  return presence === 'present' || (presence === 'unknown' && !resolved.removed);
}

/** Undoes the newest move of every cycle of parents until none is left. */
function breakCycles(shown: Map<string, Resolved>, fallbackParent: string): void {
  for (let pass = 0; pass <= shown.size; pass++) {
    let broke = false;
    const settled = new Set<string>();
    for (const start of shown.keys()) {
      const path: string[] = [];
      const onPath = new Set<string>();
      let current: string | undefined = start;
      while (current !== undefined && shown.has(current) && !settled.has(current)) {
        if (onPath.has(current)) {
          const cycle = path.slice(path.indexOf(current));
          const newest = cycle
            .map((id) => shown.get(id)!)
            .sort((a, b) => compareStamps(b.placedAt, a.placedAt) || (a.node.id < b.node.id ? -1 : 1))[0]!;
          const back = newest.previousParent;
          const target = back && shown.has(back) && !cycle.includes(back) ? back : fallbackParent;
          if (target === newest.node.id || !shown.has(target)) delete newest.node.parentId;
          else newest.node.parentId = target;
          broke = true;
          break;
        }
        path.push(current);
        onPath.add(current);
        current = shown.get(current)!.node.parentId;
      }
      for (const id of path) settled.add(id);
      if (broke) break;
    }
    if (!broke) return;
  }
}

/** The tree the facts describe, over the listed tree for nodes and groups they do not name. */
export function materialiseTree(facts: TreeFacts, listed: readonly TreeNode[], options: MaterialiseOptions): TreeNode[] {
  const listedById = new Map(listed.map((node) => [node.id, node]));
  const listedRanks = new Map(listed.map((node, i) => [node.id, i]));
  const all = new Map<string, Resolved>();
  for (const id of new Set([...listedById.keys(), ...Object.keys(facts.nodes)])) {
    const resolved = resolveNode(id, facts.nodes[id], listedById.get(id));
    if (resolved) all.set(id, resolved);
  }

  // A folder is shown while something shown lies inside, whatever its removal says.
  const shown = new Map<string, Resolved>();
  const show = (resolved: Resolved) => {
    let current: Resolved | undefined = resolved;
    while (current && !shown.has(current.node.id)) {
      shown.set(current.node.id, current);
      current = current.node.parentId === undefined ? undefined : all.get(current.node.parentId);
    }
  };
  for (const resolved of all.values()) if (isShown(resolved, options)) show(resolved);

  for (const resolved of shown.values()) {
    const parentId = resolved.node.parentId;
    if (parentId === undefined || shown.has(parentId)) continue;
    const back = resolved.previousParent;
    const target = back && shown.has(back) ? back : options.fallbackParent;
    if (shown.has(target) && target !== resolved.node.id) resolved.node.parentId = target;
    else delete resolved.node.parentId;
  }
  breakCycles(shown, options.fallbackParent);

  const children = new Map<string, string[]>();
  for (const resolved of shown.values()) {
    const key = resolved.node.parentId ?? TOP;
    const siblings = children.get(key);
    if (siblings) siblings.push(resolved.node.id);
    else children.set(key, [resolved.node.id]);
  }
  const born = (id: string) => shown.get(id)!.born;
  const listedRank = (id: string) => listedRanks.get(id) ?? Number.MAX_SAFE_INTEGER;
  const out: TreeNode[] = [];
  const emit = (key: string, parentPath: string | null) => {
    for (const id of childOrder(key, children.get(key) ?? [], facts, born, listedRank)) {
      const node = shown.get(id)!.node;
      node.path = parentPath === null ? node.name : `${parentPath}/${node.name}`;
      out.push(node);
      emit(id, node.path);
    }
  };
  emit(TOP, null);
  return out;
}

// --- finding local changes ----------------------------------------------------------------

function childrenInOrder(nodes: readonly TreeNode[]): Map<string, string[]> {
  const children = new Map<string, string[]>();
  for (const node of nodes) {
    const key = node.parentId ?? TOP;
    const siblings = children.get(key);
    if (siblings) siblings.push(node.id);
    else children.set(key, [node.id]);
  }
  return children;
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id, i) => id === b[i]);
}

/**
 * What a tree held before sync last changed it, where it differs from what
 * sync showed: node id to the node as it was (null where it did not exist),
 * and folder to its children's order. A copy of the tree kept elsewhere (a
 * view's) may still be saved over what sync showed; what matches these is
 * that stale copy coming back, never a change.
 */
export interface Superseded {
  nodes: Record<string, TreeNode | null>;
  order: Record<string, string[]>;
}

export function emptySuperseded(): Superseded {
  return { nodes: {}, order: {} };
}

/** Whether the group holds what the tree held before sync changed it, and not what sync showed. */
function isStale(superseded: Superseded, id: string, group: FieldGroup, value: Json, shown: TreeNode | undefined): boolean {
  const before = superseded.nodes[id];
  if (!before) return false;
  return sameJson(groupValue(before, group), value) && (!shown || !sameJson(groupValue(shown, group), value));
}

/**
 * The facts of what changed from `shownBefore` (the tree this device last
 * showed) to `current`, each under `stamp`. `facts` are those the tree was
 * shown from: an order only becomes a fact when reading the facts would not
 * give it anyway (a new child at the end of its folder needs none).
 */
export function diffTree(
  facts: TreeFacts,
  shownBefore: readonly TreeNode[],
  current: readonly TreeNode[],
  stamp: Stamp,
  superseded: Superseded = emptySuperseded(),
): TreeFacts {
  const changes = emptyTreeFacts();
  const before = new Map(shownBefore.map((node) => [node.id, node]));
  const now = new Set<string>();
  for (const node of current) {
    now.add(node.id);
    const old = before.get(node.id);
    // Sync removed it, and this is the node as it was: a stale copy, not a new node.
    if (!old && superseded.nodes[node.id] && FIELD_GROUPS.every((group) => isStale(superseded, node.id, group, groupValue(node, group), undefined))) {
      continue;
    }
    const f: NodeFacts['f'] = {};
    let changed = false;
    for (const group of FIELD_GROUPS) {
      const value = groupValue(node, group);
      if (old && sameJson(groupValue(old, group), value)) continue;
      if (old && isStale(superseded, node.id, group, value, old)) continue;
      f[group] = group === 'place' ? { s: stamp, v: value, p: old?.parentId ?? null } : { s: stamp, v: value };
      changed = true;
    }
    const seen = facts.nodes[node.id]?.u;
    const newer = laterTime(seen, node.updatedAt) !== seen;
    if (changed || newer) changes.nodes[node.id] = { f, ...(newer ? { u: node.updatedAt } : {}) };
  }
  for (const id of before.keys()) {
    // Sync added it, and the tree is as it was before: a stale copy, not a removal.
    if (!now.has(id) && superseded.nodes[id] !== null) changes.nodes[id] = { f: {}, x: stamp };
  }

  const joined = joinFacts(facts, changes);
  const borns = new Map<string, Stamp>();
  for (const [id, node] of Object.entries(joined.nodes)) borns.set(id, node.f.type?.s ?? ZERO_STAMP);
  const beforeChildren = childrenInOrder(shownBefore);
  const ranks = new Map(current.map((node, i) => [node.id, i]));
  for (const [key, ids] of childrenInOrder(current)) {
    if (sameList(ids, beforeChildren.get(key) ?? [])) continue;
    const stale = superseded.order[key];
    if (stale && sameList(ids, stale)) continue;
    const given = childOrder(key, ids, joined, (id) => borns.get(id) ?? ZERO_STAMP, (id) => ranks.get(id) ?? 0);
    if (!sameList(given, ids)) changes.order[key] = { s: stamp, v: [...ids] };
  }
  return changes;
}

function sameGroups(a: TreeNode, b: TreeNode): boolean {
  return FIELD_GROUPS.every((group) => sameJson(groupValue(a, group), groupValue(b, group)));
}

/**
 * What a stale copy of the tree would hold, after sync showed `shownNow`
 * over `current` (the tree as it was at the start, last shown as
 * `shownBefore`). Until a copy kept elsewhere catches up, it may still save
 * what it held before any earlier showing too: an earlier entry goes only
 * once a save shows that node as sync showed it, or changed otherwise.
 */
export function carrySuperseded(
  previous: Superseded,
  current: readonly TreeNode[],
  shownBefore: readonly TreeNode[] | null,
  shownNow: readonly TreeNode[],
): Superseded {
  const superseded = emptySuperseded();
  const untouched = shownBefore !== null && JSON.stringify(current) === JSON.stringify(shownBefore);
  const currentById = new Map(current.map((node) => [node.id, node]));
  for (const [id, before] of Object.entries(previous.nodes)) {
    const node = currentById.get(id);
    const stillStale = before === null ? node === undefined : node !== undefined && sameGroups(node, before);
    if (untouched || stillStale) superseded.nodes[id] = before;
  }
  const currentChildren = childrenInOrder(current);
  for (const [key, ids] of Object.entries(previous.order)) {
    if (untouched || sameList(currentChildren.get(key) ?? [], ids)) superseded.order[key] = ids;
  }
  const shownById = new Map(shownNow.map((node) => [node.id, node]));
  for (const [id, node] of currentById) {
    const other = shownById.get(id);
    if (!other || !sameGroups(node, other)) superseded.nodes[id] = node;
  }
  for (const id of shownById.keys()) if (!currentById.has(id)) superseded.nodes[id] = null;
  const shownChildren = childrenInOrder(shownNow);
  for (const [key, ids] of currentChildren) {
    if (!sameList(ids, shownChildren.get(key) ?? [])) superseded.order[key] = ids;
  }
  return superseded;
}

