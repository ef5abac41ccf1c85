// Three-way merge of editor documents (the stored JSON) by blocks. A block
// is compared whole: paragraphs, headings, code, table rows and the custom
// blocks are units, so two sides that changed different units merge, and
// only the same unit changed on both sides is a conflict. Containers whose
// children are blocks (the document, lists and their items, quotes, callouts,
// tables) are merged child by child when both sides changed them.
import { itemsOf, mergeHunks, sideSlice, sidesHunks, type OverlapGroup } from './sequenceMerge';

export interface JsonNode {
  type: string;
  content?: JsonNode[];
  [field: string]: unknown;
}

/** Node types whose children are merged one by one rather than the node as a whole. */
const CONTAINERS: ReadonlySet<string> = new Set([
  'doc',
  'blockquote',
  'callout',
  'bulletList',
  'orderedList',
  'taskList',
  'listItem',
  'taskItem',
  'table',
]);

function keyOf(node: JsonNode): string {
  return JSON.stringify(node);
}

/**
 * The anchors the editor gives a heading on the first edit of a document that
 * had none, at random and so differently on each device: no change of what the
 * heading says.
 */
function withoutHeadingAnchors(_key: string, value: unknown): unknown {
  const node = value as JsonNode | null;
  if (node?.type !== 'heading' || typeof node.attrs !== 'object' || node.attrs === null) return value;
  const { id: _id, 'data-toc-id': _anchor, ...attrs } = node.attrs as Record<string, unknown>;
  return { ...node, attrs };
}

/** What a block says, whatever anchors its headings carry. */
function contentKey(node: JsonNode): string {
  return JSON.stringify(node, withoutHeadingAnchors);
}

/** The node without its children: type, attributes and marks. */
function shellKey(node: JsonNode): string {
  const { content: _content, ...shell } = node;
  return JSON.stringify(shell);
}

function childrenOf(node: JsonNode): JsonNode[] {
  return Array.isArray(node.content) ? node.content : [];
}

function mergeChildren(base: JsonNode[], local: JsonNode[], remote: JsonNode[]): JsonNode[] | null {
  const baseKeys = base.map(keyOf);
  const hunks = sidesHunks(baseKeys, { keys: local.map(keyOf), items: local }, { keys: remote.map(keyOf), items: remote });
  return mergeHunks(base, hunks.local, hunks.remote, (group) => resolveOverlap(base, group));
}

/**
 * Both sides changed the blocks of `group`. The same blocks put there by
 * both merge at once; otherwise, when both sides kept as many blocks there
 * as the base had, the blocks are merged pairwise, each one whole or, for a
 * container, child by child.
 */
function resolveOverlap(base: JsonNode[], group: OverlapGroup<JsonNode>): JsonNode[] | null {
  const localItems = itemsOf(group.local);
  const remoteItems = itemsOf(group.remote);
  if (sameKeys(localItems, remoteItems)) return localItems;
  const baseSlice = base.slice(group.baseStart, group.baseEnd);
  const localSlice = sideSlice(base, group.baseStart, group.baseEnd, group.local);
  const remoteSlice = sideSlice(base, group.baseStart, group.baseEnd, group.remote);
  if (localSlice.length !== baseSlice.length || remoteSlice.length !== baseSlice.length) return null;
  const merged: JsonNode[] = [];
  for (let i = 0; i < baseSlice.length; i++) {
    const node = mergeNode(baseSlice[i]!, localSlice[i]!, remoteSlice[i]!);
    if (!node) return null;
    merged.push(node);
  }
  return merged;
}

function sameKeys(a: JsonNode[], b: JsonNode[]): boolean {
  return a.length === b.length && a.every((node, i) => keyOf(node) === keyOf(b[i]!));
}

/** One block as both sides left it; null when both changed it differently. */
export function mergeNode(base: JsonNode, local: JsonNode, remote: JsonNode): JsonNode | null {
  const [b, l, r] = [contentKey(base), contentKey(local), contentKey(remote)];
  if (l === r || r === b) return local;
  if (l === b) return remote;
  if (!CONTAINERS.has(base.type) || local.type !== base.type || remote.type !== base.type) return null;
  const [bs, ls, rs] = [shellKey(base), shellKey(local), shellKey(remote)];
  if (ls !== bs && rs !== bs && ls !== rs) return null;
  const children = mergeChildren(childrenOf(base), childrenOf(local), childrenOf(remote));
  if (!children) return null;
  const shell = rs !== bs ? remote : local;
  return { ...shell, content: children };
}
