// Tree nodes as the files store holds them, the fixed root ids, and the
// conversion to and from the node records stored in the manifest.
import type { TreeNode } from '../vault/layout/manifest';

export const NOTES = 'root_notes';
export const SNIPPETS = 'root_snippets';
export const DIARIES = 'root_diaries';
export const TRASH = 'root_trash';
/** Never a node: it only counts as a root for the depth rule. */
export const DEV_WORKSPACE = 'root_dev_workspace';

export const DOCUMENT_CATEGORIES = [NOTES, SNIPPETS, DIARIES] as const;
export const ROOT_CATEGORIES = [NOTES, SNIPPETS, DIARIES, TRASH] as const;
const DEPTH_ROOTS: ReadonlySet<string> = new Set([...ROOT_CATEGORIES, DEV_WORKSPACE]);

/** List views of the sidebar and the editor page; never nodes. */
export const RECENT = '__recent__';
export const FAVORITES = '__favorites__';
export const CONFLICTS = '__conflicts__';

export const FOLDER_DEPTH_LIMIT = 3;
export const RECENT_LIMIT = 20;

export type NodeType = TreeNode['type'];

export interface FileNode {
  id: string;
  name: string;
  type: NodeType;
  parentId?: string;
  path: string;
  createdAt: Date;
  updatedAt: Date;
  deletedAt?: Date;
  originalParentId?: string;
  isFavorite?: boolean;
  /** The document body once loaded; never persisted with the tree. */
  content?: string;
  /** Only in the nested view. */
  children?: FileNode[];
}

export function isRootCategory(id: string | undefined): boolean {
  return id !== undefined && DEPTH_ROOTS.has(id);
}

export function isDocumentCategory(id: string | undefined): boolean {
  return (DOCUMENT_CATEGORIES as readonly (string | undefined)[]).includes(id);
}

/** A random UUID; where the platform has none, the time and nine random base-36 characters. */
export function newNodeId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${Date.now()}${Math.random().toString(36).slice(2, 11).padEnd(9, '0')}`;
}

function toDate(value: unknown, fallback: Date): Date {
  if (typeof value !== 'string' && typeof value !== 'number' && !(value instanceof Date)) return fallback;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? fallback : date;
}

// Nodes in the store are never changed in place (a change makes a new node),
// so each one's record is made once: a save of a large tree then costs a
// lookup per node. The records are frozen, as they are shared by every save.
const storedRecords = new WeakMap<FileNode, TreeNode>();

/** The node's record as stored in the manifest (or "filesData"). */
export function toStoredNode(node: FileNode): TreeNode {
  let stored = storedRecords.get(node);
  if (!stored) {
    stored = Object.freeze(storedRecordOf(node));
    storedRecords.set(node, stored);
  }
  return stored;
}

/** The record stored in the manifest (or "filesData"): ISO dates, no content, no children. */
function storedRecordOf(node: FileNode): TreeNode {
  const stored: TreeNode = {
    id: node.id,
    name: node.name,
    type: node.type,
    path: node.path,
    createdAt: node.createdAt.toISOString(),
    updatedAt: node.updatedAt.toISOString(),
  };
  if (node.parentId !== undefined) stored.parentId = node.parentId;
  if (node.deletedAt) stored.deletedAt = node.deletedAt.toISOString();
  if (node.originalParentId !== undefined) stored.originalParentId = node.originalParentId;
  if (node.isFavorite !== undefined) stored.isFavorite = node.isFavorite;
  return stored;
}

/** A stored record back in memory; missing dates become `now`. Records without an id are dropped. */
export function fromStoredNodes(records: unknown, now = new Date()): FileNode[] {
  if (!Array.isArray(records)) return [];
  const nodes: FileNode[] = [];
  for (const raw of records as Partial<Record<keyof TreeNode, unknown>>[]) {
    if (!raw || typeof raw.id !== 'string' || !raw.id) continue;
    const node: FileNode = {
      id: raw.id,
      name: typeof raw.name === 'string' ? raw.name : '',
      type: raw.type === 'folder' ? 'folder' : 'file',
      path: typeof raw.path === 'string' ? raw.path : '',
      createdAt: toDate(raw.createdAt, now),
      updatedAt: toDate(raw.updatedAt, now),
    };
    if (typeof raw.parentId === 'string') node.parentId = raw.parentId;
    if (raw.deletedAt !== undefined) node.deletedAt = toDate(raw.deletedAt, now);
    if (typeof raw.originalParentId === 'string') node.originalParentId = raw.originalParentId;
    if (typeof raw.isFavorite === 'boolean') node.isFavorite = raw.isFavorite;
    nodes.push(node);
  }
  return nodes;
}
