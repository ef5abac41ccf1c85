// The document tree as a flat node list: list order is the manual order of
// siblings. Everything here is pure: functions take a list and give a new one,
// copying only the nodes they change.
import { FOLDER_DEPTH_LIMIT, isRootCategory, NOTES, RECENT_LIMIT, TRASH, type FileNode } from './fileNodes';

export type MovePosition = 'before' | 'after' | 'inside';

export interface TreeIndex {
  byId: Map<string, FileNode>;
  /** Parent id to children in list order. */
  children: Map<string, FileNode[]>;
}

export function indexTree(nodes: readonly FileNode[]): TreeIndex {
  const byId = new Map<string, FileNode>();
  const children = new Map<string, FileNode[]>();
  for (const node of nodes) {
    byId.set(node.id, node);
    if (node.parentId === undefined) continue;
    const siblings = children.get(node.parentId);
    if (siblings) siblings.push(node);
    else children.set(node.parentId, [node]);
  }
  return { byId, children };
}

/** Parent first, up to the top. A damaged list with a cycle ends where it repeats. */
export function ancestorsOf(index: TreeIndex, node: FileNode): FileNode[] {
  const ancestors: FileNode[] = [];
  const seen = new Set([node.id]);
  let parent = node.parentId === undefined ? undefined : index.byId.get(node.parentId);
  while (parent && !seen.has(parent.id)) {
    ancestors.push(parent);
    seen.add(parent.id);
    parent = parent.parentId === undefined ? undefined : index.byId.get(parent.parentId);
  }
  return ancestors;
}

/** Whether `id` is `ancestorId` or lies below it. */
export function isInSubtree(index: TreeIndex, ancestorId: string, id: string): boolean {
  if (id === ancestorId) return true;
  const node = index.byId.get(id);
  return !!node && ancestorsOf(index, node).some((ancestor) => ancestor.id === ancestorId);
}

/** Folders from this node up to, not including, its root category; the node counts when it is a folder. */
export function folderDepth(index: TreeIndex, id: string): number {
  const node = index.byId.get(id);
  if (!node || isRootCategory(id)) return 0;
  let depth = 0;
  for (const current of [node, ...ancestorsOf(index, node)]) {
    if (isRootCategory(current.id)) break;
    if (current.type === 'folder') depth += 1;
  }
  return depth;
}

/** 1 plus the tallest child folder; a document has height 0. */
export function folderHeight(index: TreeIndex, id: string, seen = new Set<string>()): number {
  const node = index.byId.get(id);
  if (!node || node.type !== 'folder' || seen.has(id)) return 0;
  seen.add(id);
  let tallest = 0;
  for (const child of index.children.get(id) ?? []) tallest = Math.max(tallest, folderHeight(index, child.id, seen));
  return 1 + tallest;
}

export function fitsDepth(index: TreeIndex, parentId: string | undefined, height: number): boolean {
  const depth = parentId === undefined ? 0 : folderDepth(index, parentId);
  return depth + height <= FOLDER_DEPTH_LIMIT;
}

/** The node and everything below it, children before their parents. */
export function subtreeIds(index: TreeIndex, id: string): string[] {
  const ids: string[] = [];
  const visit = (current: string, seen: Set<string>) => {
    if (seen.has(current)) return;
    seen.add(current);
    for (const child of index.children.get(current) ?? []) visit(child.id, seen);
    ids.push(current);
  };
  visit(id, new Set());
  return ids;
}

/**
 * In the trash: the node or one of its ancestors was put there. Only the
 * trashed node itself carries the marks, so the ancestors must be looked at.
 */
export function isInTrash(index: TreeIndex, node: FileNode): boolean {
  if (node.id === TRASH) return false;
  return [node, ...ancestorsOf(index, node)].some((current) => current.parentId === TRASH || !!current.deletedAt);
}

/** Every document that emptying the trash removes, nested ones included. */
export function trashedDocumentIds(nodes: readonly FileNode[]): string[] {
  const index = indexTree(nodes);
  return nodes.filter((node) => node.type === 'file' && isInTrash(index, node)).map((node) => node.id);
}

/** Paths of the node and its descendants: the parent's path, "/", and the name. */
export function withPaths(nodes: readonly FileNode[], id: string): FileNode[] {
  const index = indexTree(nodes);
  const fresh = new Map<string, string>();
  const visit = (node: FileNode) => {
    if (fresh.has(node.id)) return;
    const parent = node.parentId === undefined ? undefined : index.byId.get(node.parentId);
    const parentPath = parent ? (fresh.get(parent.id) ?? parent.path) : undefined;
    fresh.set(node.id, parentPath === undefined ? node.name : `${parentPath}/${node.name}`);
    for (const child of index.children.get(node.id) ?? []) visit(child);
  };
  const root = index.byId.get(id);
  if (root) visit(root);
  return nodes.map((node) => {
    const path = fresh.get(node.id);
    return path === undefined || path === node.path ? node : { ...node, path };
  });
}

export type MoveOutcome = { status: 'moved'; nodes: FileNode[] } | { status: 'ignored' } | { status: 'depth-limit' };

/**
 * Moves a node inside a folder (to its end) or before or after a sibling.
 * Root categories stay where they are, nothing goes beside them, and nothing
 * crosses the trash boundary: trashing and restoring also move the vault's
 * document files, which a plain move does not.
 */
export function moveNode(nodes: readonly FileNode[], id: string, targetId: string, position: MovePosition): MoveOutcome {
  const ignored = { status: 'ignored' } as const;
  const index = indexTree(nodes);
  const node = index.byId.get(id);
  const target = index.byId.get(targetId);
  if (id === targetId || !node || !target || isRootCategory(id)) return ignored;
  if (node.type === 'folder' && isInSubtree(index, id, targetId)) return ignored;
  if (position === 'inside' && target.type !== 'folder') return ignored;
  const parentId = position === 'inside' ? target.id : target.parentId;
  const parent = parentId === undefined ? undefined : index.byId.get(parentId);
  if (!parent || parent.type !== 'folder') return ignored;
  if (isInTrash(index, node) || parent.id === TRASH || isInTrash(index, parent)) return ignored;
  if (node.type === 'folder' && !fitsDepth(index, parentId, folderHeight(index, id))) return { status: 'depth-limit' };

  const rest = nodes.filter((current) => current.id !== id);
  const at = position === 'inside' ? rest.length : rest.indexOf(target) + (position === 'after' ? 1 : 0);
  rest.splice(at, 0, { ...node, parentId });
  return { status: 'moved', nodes: withPaths(rest, id) };
}

/**
 * Where a trashed node goes back to: its original folder while that exists,
 * is out of the trash and still has room for it; a root category always;
 * else the notes root.
 */
export function restoreTarget(nodes: readonly FileNode[], id: string): string {
  const index = indexTree(nodes);
  const node = index.byId.get(id);
  const original = node?.originalParentId;
  if (!node || original === undefined) return NOTES;
  if (isRootCategory(original)) return original;
  const parent = index.byId.get(original);
  if (!parent || parent.type !== 'folder' || isInSubtree(index, id, original) || isInTrash(index, parent)) return NOTES;
  return fitsDepth(index, original, folderHeight(index, id)) ? original : NOTES;
}

export type CopyOutcome = { status: 'copied'; copies: CopiedNode[] } | { status: 'ignored' } | { status: 'depth-limit' };

export interface CopiedNode {
  sourceId: string;
  node: FileNode;
}

/** Suffix of a copy made next to its original; fixed text. */
export const COPY_SUFFIX = ' (副本)';

/**
 * Copies of the node and, for a folder, its whole subtree, with new ids and
 * dates, parents before children. Paths are left to `withPaths`.
 */
export function copySubtree(
  nodes: readonly FileNode[],
  id: string,
  parentId: string | undefined,
  makeId: () => string,
  now = new Date(),
): CopyOutcome {
  const index = indexTree(nodes);
  const node = index.byId.get(id);
  if (!node || isRootCategory(id)) return { status: 'ignored' };
  const target = parentId ?? node.parentId;
  const parent = target === undefined ? undefined : index.byId.get(target);
  if (!parent || parent.type !== 'folder' || isInSubtree(index, id, parent.id)) return { status: 'ignored' };
  if (parent.id === TRASH || isInTrash(index, parent)) return { status: 'ignored' };
  if (node.type === 'folder' && !fitsDepth(index, parent.id, folderHeight(index, id))) return { status: 'depth-limit' };

  const copies: CopiedNode[] = [];
  const copy = (source: FileNode, newParentId: string, name: string) => {
    const { deletedAt: _deletedAt, originalParentId: _originalParentId, children: _children, ...kept } = source;
    const made: FileNode = { ...kept, id: makeId(), name, parentId: newParentId, createdAt: now, updatedAt: now };
    copies.push({ sourceId: source.id, node: made });
    for (const child of index.children.get(source.id) ?? []) copy(child, made.id, child.name);
  };
  copy(node, parent.id, parent.id === node.parentId ? `${node.name}${COPY_SUFFIX}` : node.name);
  return { status: 'copied', copies };
}

/**
 * Gives every later node with an id already seen a new id, and points the
 * nodes that named that id as parent at the new one.
 */
export function repairDuplicateIds(
  nodes: readonly FileNode[],
  makeId: () => string,
): { nodes: FileNode[]; changed: boolean } {
  const seen = new Set<string>();
  let result = [...nodes];
  let changed = false;
  for (let i = 0; i < result.length; i += 1) {
    const node = result[i]!;
    if (!seen.has(node.id)) {
      seen.add(node.id);
      continue;
    }
    const duplicated = node.id;
    const fresh = makeId();
    seen.add(fresh);
    changed = true;
    result = result.map((current, position) => {
      if (position === i) return { ...current, id: fresh };
      return current.parentId === duplicated ? { ...current, parentId: fresh } : current;
    });
  }
  return { nodes: result, changed };
}

/** Nested view: nodes without a parent (or with a lost one) at the top, children in list order. */
export function nestTree(nodes: readonly FileNode[]): FileNode[] {
  const index = indexTree(nodes);
  const nest = (node: FileNode, seen: Set<string>): FileNode => {
    const next = new Set(seen).add(node.id);
    const children = (index.children.get(node.id) ?? []).filter((child) => !next.has(child.id));
    return { ...node, children: children.map((child) => nest(child, next)) };
  };
  return nodes
    .filter((node) => node.parentId === undefined || !index.byId.has(node.parentId))
    .map((node) => nest(node, new Set()));
}

/** The id first, its earlier place dropped, at most `limit` ids. */
export function pushRecent(ids: readonly string[], id: string, limit = RECENT_LIMIT): string[] {
  return [id, ...ids.filter((current) => current !== id)].slice(0, limit);
}

/** Documents that exist and are out of the trash. */
export function liveDocuments(index: TreeIndex, ids: Iterable<string>): FileNode[] {
  const documents: FileNode[] = [];
  for (const id of ids) {
    const node = index.byId.get(id);
    if (node?.type === 'file' && !isInTrash(index, node)) documents.push(node);
  }
  return documents;
}
