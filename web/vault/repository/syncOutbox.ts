// What the repository hands to the remote sync engine after each local change.
import type { DocumentEntry } from '../layout/manifest';

export type FlushMode = 'immediate' | 'debounced';

/** A plain vault file such as "vault.json". */
export interface FileUpload {
  relativePath: string;
  /** The file's bytes. */
  base64Data: string;
  contentHash: string;
  flush: FlushMode;
}

/** A document file, with the state before the change for three-way merging. */
export interface DocumentUpload {
  relativePath: string;
  base64Data: string;
  contentHash: string;
  docId: string;
  revision: number;
  revisionId: string;
  content: string;
  baseRevisionId: string;
  baseContent: string;
  baseContentHash: string;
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
