// One round of sync: read the remote manifest (and, when anything may have
// changed, every device record), settle each document, take the tree and the
// workspace the facts describe, and, in a publishing round, upload what this
// device has and the remote lacks: document revisions, its device record,
// the workspace file, "vault.json", and a manifest that keeps every remote
// entry it did not change. Uploads come first and the manifest last, so no
// manifest names a revision whose bytes are not in the bucket.
import type { DocumentEntry, Manifest } from '../../vault/layout/manifest';
import { docFilePath, RESTORED_MARKER, trashFilePath } from '../../vault/layout/paths';
import { agreedBase, publishedEntry, remoteStamp } from '../entryStamps';
import { objectKey, versionObjectKey } from '../remoteLayout';
import { publicationStamp, writerOf, type SyncStamp } from '../revisionAncestry';
import { logSyncError, type SyncState } from '../syncStateStore';
import {
  markSynced,
  messageOf,
  noteDocument,
  recordNoted,
  requireManifest,
  setStatus,
  vaultIdOf,
  type SyncContext,
} from './engineContext';
import {
  deleteRemovedAttachments,
  downloadMissingAttachments,
  joinAssets,
  joinAttachmentPurges,
  removeRemovedAttachments,
  uploadNewAttachments,
} from './attachmentSync';
import { ownRecord, publishRecord, readDeviceRecords, recordHash, RECORD_HEARTBEAT_MS, type DeviceRecord } from './deviceRecords';
import { checkRestoredDocuments, isPurged, reconcileDocuments, settleInterruptedPublications, settleInterruptedTakes } from './documentSync';
import { loadLedger, saveLedger, type Ledger, type Tombstone } from './ledger';
import { putRemoteManifest, readRemoteManifest } from './remoteManifest';
import { publishedTree, syncTree } from './treeSync';
import { noteLocalConfig, publishVaultConfig, pullVaultConfig } from './vaultConfigSync';
import { publishWorkspace, readRemoteWorkspace, showWorkspace, syncWorkspace, type WorkspaceStep } from './workspaceSync';

export type RoundMode = 'pull' | 'publish';

/** "again": the remote changed while the round published; another round must look again. */
export type RoundOutcome = 'done' | 'again';

interface DocumentPublication {
  docId: string;
  entry: DocumentEntry;
  /** The file the remote entry pointed at before, when it moved (to or from the trash). */
  previousRemoteFile: string | null;
}

function addTombstone(ledger: Ledger, docId: string, stone: Tombstone): void {
  const stones = ledger.purges[docId] ?? [];
  if (!stones.some((known) => known.revisionId === stone.revisionId && known.by === stone.by)) stones.push(stone);
  ledger.purges[docId] = stones;
}

/**
 * Documents purged here since the last round become purges of this device:
 * those the repository reported, and any synced one that left the manifest
 * otherwise (a purge made while sync was off, or replayed after a crash).
 * A purge covers the revision both sides agreed on: the one the repository
 * reported, else the remote one when this device published it, else the
 * one the ledger kept.
 */
function notePurges(context: SyncContext, ledger: Ledger, state: SyncState, remote: Manifest | null): void {
  const manifest = requireManifest(context);
  const device = context.options.deviceId();
  const now = Date.now();
  const agreed = (docId: string): SyncStamp | null => {
    const remoteEntry = remote?.docs[docId];
    if (remoteEntry && writerOf(remoteEntry.revisionId) === device) return remoteStamp(remoteEntry);
    return ledger.docs[docId] ?? null;
  };
  // A purged document's files leave the bucket once no manifest names them, also those a failed flush left there.
  const purge = (docId: string, base: SyncStamp | null) => {
    if (base) addTombstone(ledger, docId, { ...base, at: now, by: device });
    state.remoteDeletes.push(...purgedObjects(docId));
  };
  for (const entry of state.outbox) {
    if (entry.docId && !manifest.docs[entry.docId]) purge(entry.docId, entry.purged ?? agreed(entry.docId));
  }
  state.outbox = [];
  for (const docId of Object.keys(ledger.docs)) {
    if (!manifest.docs[docId]) purge(docId, agreed(docId));
  }
}

/** The agreed revision of every local document, so that one leaving the manifest is known for purged. */
function rememberDocuments(context: SyncContext, ledger: Ledger): void {
  const docs: Ledger['docs'] = {};
  for (const [docId, entry] of Object.entries(requireManifest(context).docs)) {
    const base = agreedBase(entry);
    if (base) docs[docId] = { revisionId: base.revisionId, ...(base.parentRevisionId ? { parentRevisionId: base.parentRevisionId } : {}), clock: base.clock };
  }
  ledger.docs = docs;
}

/** A synced local document that the remote manifest lacks and no known purge covers: a purge the records may tell of. */
function missingSomewhere(context: SyncContext, ledger: Ledger, remote: Manifest | null): boolean {
  if (!remote) return false;
  return Object.entries(requireManifest(context).docs).some(
    ([docId, entry]) => agreedBase(entry) !== null && !remote.docs[docId] && !ledger.purges[docId],
  );
}

function joinPurges(ledger: Ledger, records: readonly DeviceRecord[]): void {
  for (const record of records) {
    for (const [docId, stones] of Object.entries(record.purges)) for (const stone of stones) addTombstone(ledger, docId, stone);
  }
}

// --- publishing -------------------------------------------------------------------------------

/**
 * Uploads the revision copies, then the files, of the documents; a document
 * written meanwhile is left for the next round, since its upload may hold
 * the newer bytes. Gives what may be published and the first failure.
 */
async function uploadDocuments(
  context: SyncContext,
  docIds: readonly string[],
  remote: Manifest | null,
): Promise<{ publications: DocumentPublication[]; failure: Error | null }> {
  const id = vaultIdOf(context);
  const snapshots: { docId: string; entry: DocumentEntry }[] = [];
  for (const docId of docIds) {
    if (context.conflicts.open.has(docId)) continue;
    const entry = await context.vault.runExclusive(docId, async () => {
      const current = context.vault.manifest()?.docs[docId];
      return current ? (structuredClone(current) as DocumentEntry) : null;
    });
    if (!entry) continue;
    snapshots.push({ docId, entry });
    setStatus(context, entry.file, { state: 'syncing' });
  }
  const copies = await context.remote.uploadVaultFiles(
    snapshots.map(({ docId, entry }) => ({ key: versionObjectKey(id, docId, entry.revisionId), relativePath: entry.file })),
  );
  const copied = snapshots.filter((_, i) => !copies[i]!.error);
  const files = await context.remote.uploadVaultFiles(copied.map(({ entry }) => ({ key: objectKey(id, entry.file), relativePath: entry.file })));
  const failure = [...copies, ...files].find((outcome) => outcome.error)?.error ?? null;

  const publications: DocumentPublication[] = [];
  for (const [i, { docId, entry }] of copied.entries()) {
    if (files[i]!.error) continue;
    const unchanged = await context.vault.runExclusive(docId, async () => {
      const current = context.vault.manifest()?.docs[docId];
      return current?.revisionId === entry.revisionId && current.file === entry.file;
    });
    if (!unchanged) continue;
    const stamp = publicationStamp(entry.revisionId, agreedBase(entry), context.options.deviceId());
    const previous = remote?.docs[docId]?.file ?? null;
    publications.push({ docId, entry: publishedEntry(entry, stamp), previousRemoteFile: previous !== entry.file ? previous : null });
  }
  return { publications, failure };
}

function confirmPublication(context: SyncContext, publication: DocumentPublication): void {
  const local = context.vault.manifest()?.docs[publication.docId];
  if (!local) return;
  local.syncBase = remoteStamp(publication.entry);
  local.lastSyncedRevision = publication.entry.revision;
  noteDocument(context, publication.docId);
  if (local.revisionId === publication.entry.revisionId) markSynced(context, local.file, local.revision);
}

/** The objects of the bucket a purged document leaves behind. */
function purgedObjects(docId: string): string[] {
  return [docFilePath(docId), trashFilePath(docId)];
}

/** Deletes what waits for deletion; what fails waits for the next round. */
async function deleteRemoteObjects(context: SyncContext, state: SyncState, named: Manifest): Promise<void> {
  const stillNamed = new Set([...Object.values(named.docs), ...Object.values(named.assets)].map((entry) => entry.file));
  const left: string[] = [];
  for (const path of new Set(state.remoteDeletes)) {
    if (stillNamed.has(path)) continue;
    try {
      await context.remote.delete(objectKey(vaultIdOf(context), path));
      context.status.delete(path);
    } catch (error) {
      left.push(path);
      logSyncError(state, { at: Date.now(), message: messageOf(error), path });
    }
  }
  state.remoteDeletes = left;
}

function sameJson(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

async function publish(
  context: SyncContext,
  ledger: Ledger,
  state: SyncState,
  remote: Manifest | null,
  toPublish: readonly string[],
  workspace: WorkspaceStep,
): Promise<RoundOutcome> {
  const local = requireManifest(context);
  const uploaded = await uploadDocuments(context, toPublish, remote);
  const { publications } = uploaded;
  const attachments = await uploadNewAttachments(context, ledger, remote);
  const failure = uploaded.failure ?? attachments.failure;
  const purged = Object.keys(remote?.docs ?? {}).filter((docId) => isPurged(ledger, docId, remote!.docs[docId]!));

  const docs: Manifest['docs'] = { ...(remote?.docs ?? {}) };
  for (const publication of publications) docs[publication.docId] = publication.entry;
  for (const docId of purged) delete docs[docId];
  const next: Manifest = {
    version: local.version,
    schemaVersion: local.schemaVersion,
    deviceId: remote?.deviceId ?? local.deviceId,
    nodes: publishedTree(ledger, remote, docs, local.nodes),
    // Which folders are open is this device's own view: the remote keeps what it has.
    expandedFolders: remote ? remote.expandedFolders : [...local.expandedFolders],
    docs,
    // Only attachments whose file is in the bucket: no manifest names a missing object.
    assets: attachments.assets,
  };

  const now = Date.now();
  const record = ownRecord(context, ledger, now, new Set(publications.map((publication) => publication.docId)));
  const hash = await recordHash(record);
  if (hash !== ledger.record?.hash || now - ledger.record.at > RECORD_HEARTBEAT_MS) {
    await publishRecord(context, record);
    ledger.record = { hash, at: now };
  }
  if (workspace.publish) context.state.remoteWorkspace = await publishWorkspace(context, workspace.publish);
  await publishVaultConfig(context, state);

  const manifestDue =
    !remote ||
    publications.length > 0 ||
    purged.length > 0 ||
    workspace.publish !== null ||
    !sameJson(next.nodes, remote.nodes) ||
    !sameJson(next.assets, remote.assets);
  if (manifestDue) {
    if (publications.length > 0) {
      for (const publication of publications) state.pendingPublications[publication.docId] = remoteStamp(publication.entry);
      await context.stateStore.save();
    }
    if ((await putRemoteManifest(context, next, remote)) === 'raced') {
      // Nothing of this manifest was published; the uploads are found again by the next round.
      if (failure) throw failure;
      return 'again';
    }
    state.lastPushedAt = now;
    for (const publication of publications) {
      confirmPublication(context, publication);
      if (publication.previousRemoteFile) state.remoteDeletes.push(publication.previousRemoteFile);
    }
    for (const docId of purged) state.remoteDeletes.push(...purgedObjects(docId));
  }
  await deleteRemoteObjects(context, state, next);
  await deleteRemovedAttachments(context, ledger, next);
  rememberDocuments(context, ledger);
  if (failure) throw failure;
  return 'done';
}

// --- the round --------------------------------------------------------------------------------

export async function runRound(context: SyncContext, mode: RoundMode): Promise<RoundOutcome> {
  const state = await context.stateStore.load();
  const ledger = await loadLedger(context);
  await context.conflicts.load(context);
  if (await context.vault.files().exists(RESTORED_MARKER)) {
    await checkRestoredDocuments(context);
    await context.vault.files().delete(RESTORED_MARKER);
  }
  await noteLocalConfig(context, state);
  await settleInterruptedTakes(context, state);

  const { manifest: remote, changed } = await readRemoteManifest(context);
  await settleInterruptedPublications(context, state, remote);
  notePurges(context, ledger, state, remote);
  const needRecords =
    mode === 'pull' || changed || !context.state.recordsRead || ledger.reuploads.length > 0 || missingSomewhere(context, ledger, remote);
  const records = needRecords ? await readDeviceRecords(context) : [...context.state.records.values()].map((entry) => entry.record);
  joinPurges(ledger, records);
  joinAttachmentPurges(context, ledger, records);

  const local = requireManifest(context);
  const docIds = new Set([...Object.keys(local.docs), ...Object.keys(remote?.docs ?? {})]);
  let failure: unknown = null;
  let toPublish: string[] = [];
  try {
    toPublish = await reconcileDocuments(context, ledger, state, docIds, remote);
  } catch (error) {
    failure = error;
  }
  const changedDocuments = [...context.state.noted.documents, ...context.state.noted.removed.keys()];
  try {
    await removeRemovedAttachments(context, ledger);
  } catch (error) {
    failure ??= error;
  }
  joinAssets(context, ledger, remote);
  try {
    const missed = await downloadMissingAttachments(context);
    failure ??= missed;
  } catch (error) {
    failure ??= error;
  }
  const treeChanged = syncTree(context, ledger, remote, records.map((record) => record.tree), state.treeAgreedAt);

  // Every upload of the workspace file publishes a manifest: an unchanged manifest means an unchanged file.
  if (mode === 'pull' || changed || !context.state.workspaceRead) {
    context.state.remoteWorkspace = await readRemoteWorkspace(context, context.state.remoteWorkspace);
    context.state.workspaceRead = true;
  }
  const workspaceAgreed = state.files['dev-workspace/workspace.enc']?.baseContentHash ?? null;
  const workspace = await syncWorkspace(
    context,
    context.workspace,
    ledger,
    context.state.remoteWorkspace,
    records.map((record) => record.workspace),
    workspaceAgreed,
  );
  const configTaken = mode === 'pull' ? await pullVaultConfig(context, state) : false;

  await recordNoted(context);
  // What moved in is recorded now: nothing is left to tell apart after a crash.
  state.pendingTakes = {};
  state.pendingMerges = {};
  rememberDocuments(context, ledger);
  await saveLedger(context);
  const workspaceChanged = await showWorkspace(context.workspace, workspace);
  await context.conflicts.save(context);
  if (treeChanged || workspaceChanged || configTaken || changedDocuments.length > 0) {
    context.options.onApplied?.({ tree: treeChanged, documents: changedDocuments, workspace: workspaceChanged, config: configTaken });
  }

  let outcome: RoundOutcome = 'done';
  try {
    if (mode === 'publish') outcome = await publish(context, ledger, state, remote, toPublish, workspace);
    else state.lastPulledAt = Date.now();
  } finally {
    await recordNoted(context);
    await saveLedger(context);
    await context.stateStore.save();
  }
  if (failure) throw failure;
  return outcome;
}
