// The document tree of two manifests brought together, node by node, against
// what both sides last agreed on. A change on one side wins over no change on
// the other; when both changed the same field the later node wins; a node one
// side removed stays removed unless the other side changed it, still keeps
// something inside it, or it belongs to a document with unpublished changes.
import type { TreeNode } from '../vault/layout/manifest';

/**
 * What both sides last agreed on: the tree itself when this session has it,
 * otherwise only the time of that agreement, against which the local nodes'
 * own times tell what changed since.
 */
export type TreeBase =
  | { kind: 'agreed'; nodes: readonly TreeNode[] }
  | { kind: 'since'; agreedAt: number };

type Fields = Record<string, unknown>;

function fieldsOf(node: TreeNode): Fields {
  return node as unknown as Fields;
}

function sameNode(a: TreeNode, b: TreeNode): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) if (fieldsOf(a)[key] !== fieldsOf(b)[key]) return false;
  return true;
}

function timeOf(iso: string | undefined): number {
  const time = iso === undefined ? Number.NaN : Date.parse(iso);
  return Number.isNaN(time) ? 0 : time;
}

function newer(local: TreeNode, remote: TreeNode): TreeNode {
  return timeOf(remote.updatedAt) > timeOf(local.updatedAt) ? remote : local;
}

/** Field by field: each side's changes, and the later node's value where both changed a field. */
function mergeFields(base: TreeNode, local: TreeNode, remote: TreeNode): TreeNode {
  const later = newer(local, remote);
  const merged: Fields = {};
  const keys = new Set([...Object.keys(local), ...Object.keys(remote), ...Object.keys(base)]);
  for (const key of keys) {
    const [b, l, r] = [fieldsOf(base)[key], fieldsOf(local)[key], fieldsOf(remote)[key]];
    const value = l === b ? r : r === b ? l : fieldsOf(later)[key];
    if (value !== undefined) merged[key] = value;
  }
  const updatedAt = [local.updatedAt, remote.updatedAt].sort((a, b) => timeOf(b) - timeOf(a))[0]!;
  return { ...(merged as unknown as TreeNode), updatedAt };
}

interface BaseView {
  /** Both sides hold the node. */
  both(local: TreeNode, remote: TreeNode): TreeNode;
  /** Only the local side holds it: kept unless the remote removed it unchanged. */
  keepLocal(node: TreeNode): boolean;
  /** Only the remote side holds it. */
  keepRemote(node: TreeNode): boolean;
}

function viewOf(base: TreeBase): BaseView {
  if (base.kind === 'agreed') {
    const byId = new Map(base.nodes.map((node) => [node.id, node]));
    const keepAlone = (node: TreeNode) => {
      const agreed = byId.get(node.id);
      return !agreed || !sameNode(node, agreed);
    };
    return {
      both(local, remote) {
        const agreed = byId.get(local.id);
        return agreed ? mergeFields(agreed, local, remote) : newer(local, remote);
      },
      keepLocal: keepAlone,
      keepRemote: keepAlone,
    };
  }
  const changedSince = (node: TreeNode) => timeOf(node.updatedAt) > base.agreedAt;
  return {
    both: (local, remote) => (changedSince(local) ? newer(local, remote) : remote),
    keepLocal: (node) => timeOf(node.createdAt) > base.agreedAt || changedSince(node),
    // A node only the remote has was added there, or removed here without a
    // trace; keeping it can only bring back a removal, never lose a change.
    keepRemote: () => true,
  };
}

/**
 * `pinned`: nodes that stay whatever the other side did (documents with
 * unpublished changes), with the folders above them.
 */
export function mergeTrees(
  base: TreeBase,
  local: readonly TreeNode[],
  remote: readonly TreeNode[],
  pinned: ReadonlySet<string> = new Set(),
): TreeNode[] {
  const view = viewOf(base);
  const localById = new Map(local.map((node) => [node.id, node]));
  const remoteById = new Map(remote.map((node) => [node.id, node]));
  const kept = new Map<string, TreeNode>();

  for (const node of local) {
    const other = remoteById.get(node.id);
    if (other) kept.set(node.id, view.both(node, other));
    else if (pinned.has(node.id) || view.keepLocal(node)) kept.set(node.id, node);
  }
  for (const node of remote) {
    if (!localById.has(node.id) && view.keepRemote(node)) kept.set(node.id, node);
  }

  // A removed folder comes back while anything kept still lies inside it.
  for (const node of [...kept.values()]) {
    let parentId = node.parentId;
    while (parentId !== undefined && !kept.has(parentId)) {
      const parent = localById.get(parentId) ?? remoteById.get(parentId);
      if (!parent) break;
      kept.set(parentId, parent);
      parentId = parent.parentId;
    }
  }

  // Local order first; nodes only the remote has follow the node they follow
  // there (the last one the local list also has), in remote order.
  const following = new Map<string | null, TreeNode[]>();
  let anchor: string | null = null;
  for (const node of remote) {
    const placed = kept.get(node.id);
    if (!placed) continue;
    if (localById.has(node.id)) {
      anchor = node.id;
      continue;
    }
    const group = following.get(anchor);
    if (group) group.push(placed);
    else following.set(anchor, [placed]);
  }
  const merged: TreeNode[] = [...(following.get(null) ?? [])];
  for (const node of local) {
    const placed = kept.get(node.id);
    if (!placed) continue;
    merged.push(placed, ...(following.get(node.id) ?? []));
  }
  return merged;
}
