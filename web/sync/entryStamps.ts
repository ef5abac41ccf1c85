// Sync's marks on manifest document entries. A published entry carries the
// clock of its revision (`syncClock`). A local entry carries the last revision
// both sides agreed on (`syncBase`); local writes never touch it, so a local
// entry whose revision differs from its base has changes to publish, and one
// without a base was never synced.
import type { DocumentEntry } from '../vault/layout/manifest';
import { readClock } from './revisionClock';
import type { LocalDocument, RemoteDocument, SyncStamp } from './revisionAncestry';

function readStamp(value: unknown): SyncStamp | null {
  if (!value || typeof value !== 'object') return null;
  const stored = value as Record<string, unknown>;
  if (typeof stored.revisionId !== 'string' || !stored.revisionId) return null;
  const includes = readClock(stored.includes);
  return {
    revisionId: stored.revisionId,
    ...(typeof stored.parentRevisionId === 'string' && stored.parentRevisionId
      ? { parentRevisionId: stored.parentRevisionId }
      : {}),
    clock: readClock(stored.clock),
    ...(Object.keys(includes).length > 0 ? { includes } : {}),
  };
}

export function agreedBase(entry: DocumentEntry): SyncStamp | null {
  return readStamp(entry.syncBase);
}

/** Whether the local entry has something the remote side has not agreed to yet. */
export function hasLocalChanges(entry: DocumentEntry): boolean {
  return agreedBase(entry)?.revisionId !== entry.revisionId;
}

export function localDocument(entry: DocumentEntry): LocalDocument {
  return { revisionId: entry.revisionId, contentHash: entry.contentHash, base: agreedBase(entry) };
}

export function remoteStamp(entry: DocumentEntry): SyncStamp {
  return {
    revisionId: entry.revisionId,
    ...(entry.parentRevisionId ? { parentRevisionId: entry.parentRevisionId } : {}),
    clock: readClock(entry.syncClock),
  };
}

export function remoteDocument(entry: DocumentEntry): RemoteDocument {
  return { stamp: remoteStamp(entry), contentHash: entry.contentHash, deleted: entry.deleted === true };
}

/** The entry as it goes into the uploaded manifest. */
export function publishedEntry(local: DocumentEntry, stamp: SyncStamp): DocumentEntry {
  const { syncBase: _base, parentRevisionId: _parent, ...rest } = local;
  return {
    ...rest,
    ...(stamp.parentRevisionId ? { parentRevisionId: stamp.parentRevisionId } : {}),
    lastSyncedRevision: local.revision,
    syncClock: stamp.clock,
  };
}

/** A remote entry taken into the local manifest, agreed as it is. */
export function takenEntry(remote: DocumentEntry): DocumentEntry {
  const { syncClock: _clock, ...rest } = remote;
  return { ...rest, lastSyncedRevision: remote.revision, syncBase: remoteStamp(remote) };
}
