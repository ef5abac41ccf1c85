// The document tree in a round: the local changes since the tree sync last
// showed become facts of this device, the other devices' facts are joined in,
// and the local manifest takes the tree the facts describe. Reading the local
// tree, working and writing it back happen with no pause in between, so a
// change the user makes meanwhile cannot fall between them.
import { NOTES } from '../../files/fileNodes';
import type { Manifest, TreeNode } from '../../vault/layout/manifest';
import { nextStamp } from '../stamps';
import {
  diffTree,
  highestTime,
  joinFacts,
  materialiseTree,
  carrySuperseded,
  type DocumentPresence,
  type TreeFacts,
} from '../treeFacts';
import { requireManifest, type SyncContext } from './engineContext';
import type { Ledger } from './ledger';
import { isPurged } from './documentSync';

function sameTree(a: readonly TreeNode[], b: readonly TreeNode[]): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * The tree to find local changes against before sync ever showed one here:
 * a node unchanged since the last agreement (`agreedAt`, kept by earlier
 * versions of sync) counts as the remote one, so the remote's value holds; a
 * node changed since counts as a change of this device. Nothing is taken for
 * removed.
 */
function firstBasis(local: readonly TreeNode[], remote: readonly TreeNode[], agreedAt: number): TreeNode[] {
  const remoteById = new Map(remote.map((node) => [node.id, node]));
  const basis: TreeNode[] = [];
  for (const node of local) {
    const other = remoteById.get(node.id);
    if (!other) continue;
    const changedAt = Date.parse(node.updatedAt);
    basis.push(Number.isNaN(changedAt) || changedAt <= agreedAt ? node : other);
  }
  return basis;
}

/** Takes the facts of `sources` into the ledger. */
function joinTreeFacts(ledger: Ledger, sources: readonly TreeFacts[]): void {
  for (const facts of sources) ledger.tree = joinFacts(ledger.tree, facts);
  ledger.clock = Math.max(ledger.clock, highestTime(ledger.tree));
}

/** How the local tree sees a document: here, gone, or not arrived yet. */
function localPresence(manifest: Manifest, ledger: Ledger, remote: Manifest | null): (id: string) => DocumentPresence {
  return (id) => {
    if (manifest.docs[id]) return 'present';
    if (ledger.purges[id]) return 'gone';
    const remoteEntry = remote?.docs[id];
    // Not taken here yet (or taking it failed): its node waits for it.
    if (remoteEntry && !isPurged(ledger, id, remoteEntry)) return 'gone';
    return 'unknown';
  };
}

/** How a published manifest sees a document: named by its entries or not. */
export function publishedPresence(docs: Manifest['docs'], ledger: Ledger): (id: string) => DocumentPresence {
  return (id) => (docs[id] ? 'present' : ledger.purges[id] ? 'gone' : 'unknown');
}

/**
 * One step of the tree: local changes into the ledger, the facts of
 * `sources` joined in, and the local manifest's tree replaced by the one
 * the facts describe. Gives whether the local tree changed.
 */
export function syncTree(
  context: SyncContext,
  ledger: Ledger,
  remote: Manifest | null,
  sources: readonly TreeFacts[],
  agreedAt: number,
): boolean {
  const manifest = requireManifest(context);
  const current = manifest.nodes;
  const basis = ledger.shown ?? firstBasis(current, remote?.nodes ?? [], agreedAt);
  const stamp = nextStamp(context.options.deviceId(), ledger.clock, Date.now());
  const changes = diffTree(ledger.tree, basis, current, stamp, ledger.superseded);
  ledger.tree = joinFacts(ledger.tree, changes);
  joinTreeFacts(ledger, sources);
  const shown = materialiseTree(ledger.tree, remote?.nodes ?? current, {
    documentPresence: localPresence(manifest, ledger, remote),
    fallbackParent: NOTES,
  });
  ledger.superseded = carrySuperseded(ledger.superseded, current, ledger.shown, shown);
  ledger.shown = shown;
  if (sameTree(current, shown)) return false;
  manifest.nodes = shown;
  context.state.noted.tree = true;
  return true;
}

/** The tree as a published manifest names it: from the facts, over the remote's list. */
export function publishedTree(ledger: Ledger, remote: Manifest | null, docs: Manifest['docs'], local: readonly TreeNode[]): TreeNode[] {
  return materialiseTree(ledger.tree, remote?.nodes ?? local, {
    documentPresence: publishedPresence(docs, ledger),
    fallbackParent: NOTES,
  });
}
