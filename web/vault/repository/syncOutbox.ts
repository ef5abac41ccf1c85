// What the repository hands to the remote sync engine after each local change.
import type { DocumentEntry } from '../layout/manifest';

export type FlushMode = 'immediate' | 'debounced';

/**
 * A plain vault file such as "vault.json". The sync engine reads the file's
 * bytes when it uploads them, so the record names the file and its state only.
 */
export interface FileUpload {
  relativePath: string;
  contentHash: string;
  flush: FlushMode;
}

/**
 * A document file with its new revision and the revision it was made from.
 * The merge base is that revision's copy in the bucket, so neither the text
 * before the change nor the sealed bytes travel with the record.
 */
export interface DocumentUpload {
  relativePath: string;
  contentHash: string;
  docId: string;
  revision: number;
  revisionId: string;
  baseRevisionId: string;
}

export type OutboxUpload = FileUpload | DocumentUpload;

export interface SyncOutbox {
  enqueueUpload(upload: OutboxUpload): Promise<void> | void;
  /** The relative path of a file that no longer exists locally; for a purged document, its entry as it was. */
  enqueueDelete(relativePath: string, purgedEntry?: DocumentEntry): Promise<void> | void;
  /** The manifest is to be uploaded. */
  enqueueManifest(): Promise<void> | void;
}

/** Until remote sync is set up: nothing is queued and nothing is recorded. */
export const inactiveSyncOutbox: SyncOutbox = {
  enqueueUpload() {},
  enqueueDelete() {},
  enqueueManifest() {},
};

let connected: SyncOutbox = inactiveSyncOutbox;

/**
 * Connects the sync engine's outbox: every change the vault makes from now on
 * (including changes replayed at unlock) is queued there. Gives the function
 * that disconnects it.
 */
export function connectSyncOutbox(outbox: SyncOutbox): () => void {
  connected = outbox;
  return () => {
    if (connected === outbox) connected = inactiveSyncOutbox;
  };
}

/** The outbox the vault hands its changes to now. */
export function connectedSyncOutbox(): SyncOutbox {
  return connected;
}
