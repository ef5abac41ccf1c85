// What to do with one document when the local and the remote manifest
// disagree, decided by revision ancestry: a remote revision replaces the
// local one only when it descends from it, a local revision goes up only
// when it descends from the remote one, and anything else is merged from a
// common ancestor or becomes a conflict. Nothing here reads or writes.

/** One side's manifest entry for the document, as far as ancestry goes. */
export interface DocRevision {
  revisionId: string;
  /** The revision this one was made from. */
  parentRevisionId?: string;
  /**
   * Further revisions this one descends from, beyond its parent, nearest
   * first: as much of its history as the caller knows. The decision can only
   * see descent through the revisions named here and in `parentRevisionId`.
   */
  olderAncestors?: readonly string[];
}

export interface DocSyncInput {
  /** The local entry; null when the document is not in the local manifest. */
  local: DocRevision | null;
  /** The remote entry; null when the document is not in the remote manifest. */
  remote: DocRevision | null;
  /**
   * The revision this device and the remote last agreed on (pulled from it,
   * or uploaded and read back); null when the document was never synced.
   * The local revision is this one or made from it.
   */
  syncedRevisionId: string | null;
}

export type DocSyncDecision =
  /** Both sides hold the same revision, or neither has the document. */
  | { action: 'in-sync' }
  /** Take the remote revision: it descends from the local one, or is new here. */
  | { action: 'fast-forward' }
  /** Upload the local revision: it descends from the remote one, or the remote never had it. */
  | { action: 'keep-local' }
  /** Both changed since `baseRevisionId`: merge three-way from that revision's text. */
  | { action: 'merge'; baseRevisionId: string }
  /** The remote deleted what was synced, and nothing changed here since: delete it here. */
  | { action: 'delete-local' }
  /** This device deleted what was synced, and the remote did not change it since: delete it there. */
  | { action: 'delete-remote' }
  | { action: 'conflict'; reason: DocSyncConflictReason };

export type DocSyncConflictReason =
  /** The remote deleted the document while it has local edits. */
  | 'remote-deleted'
  /** No common ancestor is known, so neither side may replace the other and nothing to merge from. */
  | 'unrelated-revisions';

function lineageOf(revision: DocRevision): string[] {
  return [revision.revisionId, revision.parentRevisionId ?? [], revision.olderAncestors ?? []].flat();
}

export function decideDocumentSync({ local, remote, syncedRevisionId }: DocSyncInput): DocSyncDecision {
  if (!local && !remote) return { action: 'in-sync' };
  if (!local) {
    // Deleting here loses nothing only while the remote still holds what was
    // synced; a remote edit made since wins over the local deletion.
    return remote!.revisionId === syncedRevisionId ? { action: 'delete-remote' } : { action: 'fast-forward' };
  }
  if (!remote) {
    if (syncedRevisionId === null) return { action: 'keep-local' };
    if (local.revisionId === syncedRevisionId) return { action: 'delete-local' };
    return { action: 'conflict', reason: 'remote-deleted' };
  }
  if (local.revisionId === remote.revisionId) return { action: 'in-sync' };

  const remoteLineage = lineageOf(remote);
  if (remoteLineage.includes(local.revisionId)) return { action: 'fast-forward' };
  const localLineage = [...lineageOf(local), syncedRevisionId ?? []].flat();
  if (localLineage.includes(remote.revisionId)) return { action: 'keep-local' };
  // The nearest revision of the remote's history that the local side also descends from.
  const common = remoteLineage.find((revisionId) => localLineage.includes(revisionId));
  if (common) return { action: 'merge', baseRevisionId: common };
  return { action: 'conflict', reason: 'unrelated-revisions' };
}
