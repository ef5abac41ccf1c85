// A document's history from the revision copies in the bucket: listed with
// when and on which device each revision was made, read, restored as a new
// revision, and pruned by the retention setting.
import { createLogger } from '../runtime/logger';
import type { DocumentEntry, Manifest } from '../vault/layout/manifest';
import { agreedBase } from './entryStamps';
import { isSafeDocumentId, parseVersionKey, vaultPrefix, versionObjectKey, versionsPrefix } from './remoteLayout';
import type { RemoteListing, RemoteStore } from './remoteStore';
import { copiesToPrune, readRevisionRetention, type RevisionRetention, type StoredRevisionCopy } from './revisionRetention';

const PRUNE_INTERVAL_MS = 24 * 60 * 60 * 1000;

/** One stored revision of a document, as the history lists it. */
export interface DocumentRevision {
  /** The revision as its copy's key names it; what reading and restoring take. */
  revision: string;
  /** When it was made (milliseconds), or null when unknown. */
  time: number | null;
  /** The device that made it, or null when unknown. */
  device: string | null;
  thisDevice: boolean;
  /** The revision the remote manifest names now. */
  current: boolean;
  size: number | null;
}

export interface PruneReport {
  deleted: number;
  kept: number;
  failed: number;
}

/** What the history needs of the engine. */
export interface RevisionHistoryContext {
  remote: RemoteStore;
  vaultId(): string;
  /** The local manifest of the unlocked vault; throws while locked. */
  openManifest(): Manifest;
  readRemoteManifest(): Promise<Manifest | null>;
  /** The content of a sealed document file, opened with the key `entry` wraps. */
  openDocument(entry: DocumentEntry, base64: string): Promise<string>;
  deviceId(): string;
  /** Writes `content` as a new local revision of the document, queued for upload. */
  writeRevision(docId: string, content: string): Promise<void>;
  /** Runs `work` between sync steps. */
  inTurn<T>(work: () => Promise<T>): Promise<T>;
  /** What every device's record says of it: the bases of its unpublished edits, and when it last synced. */
  deviceBases(): Promise<{ bases: Record<string, string>; syncedAt: number }[]>;
  lastPrunedAt(): Promise<number>;
  setLastPrunedAt(at: number): Promise<void>;
  canSync(): boolean;
}

const logger = createLogger('S3 Sync');

/** When the revision was made, from its key, or when its copy was stored. */
function timeOf(object: RemoteListing, keyTime: number | null): number | null {
  if (keyTime !== null) return keyTime;
  const stored = object.lastModified ? Date.parse(object.lastModified) : Number.NaN;
  return Number.isNaN(stored) ? null : stored;
}

export function createRevisionHistory(context: RevisionHistoryContext) {
  const { remote } = context;

  /** A document's revisions whose copies are in the bucket, newest first. */
  async function listDocumentRevisions(docId: string): Promise<DocumentRevision[]> {
    context.openManifest();
    if (!isSafeDocumentId(docId)) throw new Error('Document not found in manifest');
    const prefix = versionsPrefix(context.vaultId(), docId);
    const [listed, remoteManifest] = await Promise.all([remote.list(prefix), context.readRemoteManifest()]);
    const current = remoteManifest?.docs[docId];
    const currentKey = current ? versionObjectKey(context.vaultId(), docId, current.revisionId) : null;
    const device = context.deviceId();
    const revisions: DocumentRevision[] = [];
    for (const object of listed) {
      const parsed = parseVersionKey(prefix, object.key);
      if (!parsed) continue;
      revisions.push({
        revision: parsed.keyPart,
        time: timeOf(object, parsed.time),
        device: parsed.device,
        thisDevice: parsed.device === device,
        current: object.key === currentKey,
        size: object.size,
      });
    }
    return revisions.sort((a, b) => (b.time ?? 0) - (a.time ?? 0));
  }

  /** The text of one revision from its copy. */
  async function readDocumentRevision(docId: string, revision: string): Promise<string> {
    const manifest = context.openManifest();
    if (!isSafeDocumentId(docId) || !/^[^/\\]+$/.test(revision)) throw new Error('Revision not found');
    const object = await remote.get(`${versionsPrefix(context.vaultId(), docId)}${revision}.enc`);
    if (!object || object === 'unchanged') throw new Error('Revision not found');
    const holders = [manifest.docs[docId], (await context.readRemoteManifest())?.docs[docId]].filter(
      (entry): entry is DocumentEntry => entry !== undefined,
    );
    for (const holder of holders) {
      try {
        return await context.openDocument(holder, object.base64);
      } catch {
        // Sealed under the other side's key: try it.
      }
    }
    throw new Error('Revision cannot be opened');
  }

  /**
   * Makes a new revision with the text of an earlier one: a local edit like
   * any other, published by the next flush on top of what the remote holds.
   */
  async function restoreDocumentRevision(docId: string, revision: string): Promise<void> {
    const content = await readDocumentRevision(docId, revision);
    if (!context.openManifest().docs[docId]) throw new Error('Document not found in manifest');
    await context.writeRevision(docId, content);
  }

  /**
   * A copy that must stay: the revision the remote names, the revision this
   * device agreed on last, and the revisions other devices' unpublished
   * edits were made from.
   */
  function protectedCopies(vaultId: string, local: Manifest, remoteManifest: Manifest, devices: { bases: Record<string, string> }[]): Set<string> {
    const keys = new Set<string>();
    for (const [docId, entry] of Object.entries(remoteManifest.docs)) keys.add(versionObjectKey(vaultId, docId, entry.revisionId));
    for (const [docId, entry] of Object.entries(local.docs)) {
      const base = agreedBase(entry);
      if (base) keys.add(versionObjectKey(vaultId, docId, base.revisionId));
    }
    for (const device of devices) {
      for (const [docId, revisionId] of Object.entries(device.bases)) keys.add(versionObjectKey(vaultId, docId, revisionId));
    }
    return keys;
  }

  async function copiesByDocument(vaultId: string): Promise<Map<string, StoredRevisionCopy[]>> {
    const root = `${vaultPrefix(vaultId)}versions/docs/`;
    const byDocument = new Map<string, StoredRevisionCopy[]>();
    for (const object of await remote.list(root)) {
      const docId = object.key.slice(root.length).split('/')[0]!;
      const parsed = parseVersionKey(versionsPrefix(vaultId, docId), object.key);
      if (!parsed) continue;
      const copies = byDocument.get(docId) ?? [];
      copies.push({ key: object.key, time: timeOf(object, parsed.time) });
      byDocument.set(docId, copies);
    }
    return byDocument;
  }

  async function prune(retention: RevisionRetention): Promise<PruneReport> {
    const local = context.openManifest();
    const vaultId = context.vaultId();
    const remoteManifest = await context.readRemoteManifest();
    if (!remoteManifest) throw new Error('Remote manifest not found');
    const devices = await context.deviceBases();
    const keep = protectedCopies(vaultId, local, remoteManifest, devices);
    const syncedAt = devices.map((device) => device.syncedAt).filter((at) => at > 0);
    const now = Date.now();
    const report: PruneReport = { deleted: 0, kept: 0, failed: 0 };
    for (const copies of (await copiesByDocument(vaultId)).values()) {
      const pruned = copiesToPrune(copies, retention, now, keep, syncedAt);
      report.kept += copies.length - pruned.length;
      for (const key of pruned) {
        try {
          await remote.delete(key);
          report.deleted += 1;
        } catch (error) {
          report.failed += 1;
          logger.warn('Failed to prune a revision copy', error);
        }
      }
    }
    await context.setLastPrunedAt(now);
    return report;
  }

  /**
   * Deletes revision copies the retention lets go, never one a device may
   * still need as a merge base (see protectedCopies and copiesToPrune).
   * Without a readable remote manifest nothing is deleted.
   */
  function pruneRevisionCopies(retention: RevisionRetention = readRevisionRetention()): Promise<PruneReport> {
    context.openManifest();
    return context.inTurn(() => prune(retention));
  }

  /** Prunes with the retention setting when the last pruning is a day old or more; null when it was not due. */
  async function pruneRevisionCopiesIfDue(): Promise<PruneReport | null> {
    if (!context.canSync() || Date.now() - (await context.lastPrunedAt()) < PRUNE_INTERVAL_MS) return null;
    return pruneRevisionCopies();
  }

  return {
    listDocumentRevisions,
    readDocumentRevision,
    restoreDocumentRevision,
    pruneRevisionCopies,
    pruneRevisionCopiesIfDue,
  };
}
