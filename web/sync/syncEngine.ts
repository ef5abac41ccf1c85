// The remote sync engine: keeps a vault's files in a bucket and brings other
// devices' changes back. It is assembled here from the modules under
// engine/, which share one context (engineContext.ts):
//   syncRound        a pull or publishing round
//   documentSync     each document by revision ancestry and the purges known
//   treeSync         the tree as the devices' facts describe it
//   workspaceSync    the workspace, record by record
//   vaultConfigSync  "vault.json" and the rule for taking a newer one
//   deviceRecords    what each device publishes of its own changes
//   ledger           what this device knows between sessions
//   remoteManifest   reading and writing "manifest.enc"
//   conflictStore    open conflicts and the versions resolutions dropped
//   conflictResolution, wholeVault, scheduler
// The merge rules themselves are pure modules beside this file
// (revisionAncestry, treeFacts, workspaceFacts, blockMerge, lineMerge).
import { reactive } from 'vue';
import { contentHash } from '../vault/crypto/contentHash';
import type { DocumentEntry } from '../vault/layout/manifest';
import { VAULT_CONFIG_FILE, WORKSPACE_META_FILE } from '../vault/layout/paths';
import type { FlushMode, OutboxUpload } from '../vault/repository/syncOutbox';
import { agreedBase, hasLocalChanges } from './entryStamps';
import { resolveConflict } from './engine/conflictResolution';
import { createConflictStore, type SyncConflict } from './engine/conflictStore';
import { readDeviceRecords } from './engine/deviceRecords';
import { settleInterruptedTakes } from './engine/documentSync';
import {
  canSync,
  createStatusMap,
  freshEngineState,
  logger,
  messageOf,
  recordNoted,
  setStatus,
  type SyncContext,
  type SyncEngineOptions,
} from './engine/engineContext';
import { openDocument, readRemoteManifest } from './engine/remoteManifest';
import { createScheduler } from './engine/scheduler';
import { runRound } from './engine/syncRound';
import { downloadWholeVault, uploadWholeVault, type TransferProgress, type TransferReport } from './engine/wholeVault';
import { fileWorkspaceAccess } from './engine/workspaceSync';
import { documentIdOfPath, isSafeDocumentId } from './remoteLayout';
import type { RemoteObject } from './remoteStore';
import { createRevisionHistory } from './revisionHistory';
import { UNDEFERRED_REASONS, type SyncReason } from './syncRules';
import { createSyncStateStore, logSyncError, type SyncErrorEntry } from './syncStateStore';

/** Rounds of one flush: a lost race costs a round. */
const MAX_FLUSH_ROUNDS = 4;

export interface EnqueueUploadRequest {
  relativePath: string;
  contentHash: string;
  flush?: FlushMode;
  docId?: string;
  revision?: number;
}

export interface EnqueueDeleteOptions {
  flush?: FlushMode;
  /** A purged document's entry as it was: its agreed base is the revision the purge covers. */
  purgedEntry?: DocumentEntry;
}

/** A device that syncs this vault, as its record says. */
export interface SyncDevice {
  deviceId: string;
  label: string;
  /** When it last published; 0 when unknown. */
  syncedAt: number;
  thisDevice: boolean;
}

export function createSyncEngine(options: SyncEngineOptions) {
  const { vault } = options;
  const conflicts = createConflictStore();
  const context: SyncContext = {
    options,
    vault,
    remote: options.remote,
    state: freshEngineState(),
    stateStore: createSyncStateStore({
      storage: options.storage,
      masterKey: vault.masterKey,
      vaultId: () => vault.vaultId() ?? 'unknown',
      deviceId: options.deviceId,
    }),
    status: createStatusMap(),
    conflicts,
    workspace: undefined as never,
  };
  context.workspace = fileWorkspaceAccess(context);
  const devices = reactive<SyncDevice[]>([]);
  const errors = reactive<SyncErrorEntry[]>([]);

  async function showErrors(): Promise<void> {
    const state = await context.stateStore.load();
    errors.splice(0, errors.length, ...state.errors);
  }

  async function noteFailure(error: unknown): Promise<void> {
    try {
      const state = await context.stateStore.load();
      logSyncError(state, { at: Date.now(), message: messageOf(error) });
      await context.stateStore.save();
      await showErrors();
    } catch (saveError) {
      logger.error('Failed to record a sync error', saveError);
    }
  }

  function showDevices(): void {
    const me = options.deviceId();
    const listed = [...context.state.records.values()].map(({ record }) => ({
      deviceId: record.deviceId,
      label: record.label,
      syncedAt: record.syncedAt,
      thisDevice: record.deviceId === me,
    }));
    devices.splice(0, devices.length, ...listed.sort((a, b) => b.syncedAt - a.syncedAt));
  }

  /**
   * Before every turn: a new endpoint or bucket is a new remote. What was
   * known of the old one says nothing about the new one, so every document
   * is compared afresh; one missing there goes up, never taken for deleted.
   */
  async function followRemoteTarget(): Promise<void> {
    if (!canSync(context)) return;
    const target = options.remoteTarget();
    if (context.state.knownTarget !== null && context.state.knownTarget !== target) forgetRemote();
    context.state.knownTarget = target;
    const state = await context.stateStore.load();
    if (state.remoteTarget === target) return;
    if (state.remoteTarget !== '') {
      logger.warn('Sync target changed: every document is checked against the new remote');
      forgetRemote();
      state.files = {};
      state.lastPulledAt = 0;
      state.lastPushedAt = 0;
      state.lastPrunedAt = 0;
      state.remoteDeletes = [];
      const ledger = context.state.ledger;
      if (ledger) ledger.record = null;
    }
    state.remoteTarget = target;
    await context.stateStore.save();
  }

  function forgetRemote(): void {
    context.state.remoteManifest = null;
    context.state.remoteWorkspace = null;
    context.state.workspaceRead = false;
    context.state.conditionalWrites = true;
    context.state.records.clear();
    context.state.recordsRead = false;
    context.status.clear();
  }

  /** Documents changed here and not yet published, a conflict aside. */
  function unpublished(): number {
    const docs = vault.manifest()?.docs ?? {};
    return Object.entries(docs).filter(([docId, entry]) => hasLocalChanges(entry) && !conflicts.open.has(docId)).length;
  }

  async function runFlush(): Promise<void> {
    if (!canSync(context)) return;
    const session = context.state.generation;
    try {
      for (let round = 0; ; round += 1) {
        const outcome = await runRound(context, 'publish');
        // A merge makes a new local revision on top of the remote one: the next round publishes it.
        if (outcome === 'done' && unpublished() === 0) break;
        if (round + 1 >= MAX_FLUSH_ROUNDS) {
          // Another device keeps winning: try again after a pause.
          scheduler.scheduleRetry('pending');
          return;
        }
      }
      showDevices();
      scheduler.settled();
    } catch (error) {
      // Locked or switched away meanwhile: nothing of that session is kept.
      if (session !== context.state.generation) throw error;
      for (const [path, status] of context.status) {
        if (status.state === 'syncing' || status.state === 'pending') setStatus(context, path, { state: 'error', lastError: messageOf(error) });
      }
      await noteFailure(error);
      scheduler.scheduleRetry('error');
      throw error;
    }
  }

  const scheduler = createScheduler(context, runFlush, followRemoteTarget);

  // --- queueing ------------------------------------------------------------------------------

  /** A change here: its status, and a flush after the quiet period (or at once). */
  function queued(flush: FlushMode, work: () => Promise<boolean>): Promise<void> {
    return scheduler
      .queue(async () => (canSync(context) ? work() : false))
      .then(async (queue) => {
        if (!queue) return;
        if (flush === 'immediate') await scheduler.flush();
        else scheduler.scheduleDebouncedFlush();
      });
  }

  function enqueueUpload(upload: EnqueueUploadRequest | OutboxUpload): Promise<void> {
    const flush = ('flush' in upload && upload.flush) || 'debounced';
    // The workspace files travel as records; the project summary is this device's selection and never travels alone.
    if (upload.relativePath === WORKSPACE_META_FILE) return Promise.resolve();
    return queued(flush, async () => {
      const queuedAt = Date.now();
      const revision = 'revision' in upload ? upload.revision : undefined;
      setStatus(context, upload.relativePath, {
        state: 'pending',
        lastQueuedAt: queuedAt,
        ...(revision !== undefined ? { lastQueuedRevision: revision } : {}),
      });
      if (upload.relativePath !== VAULT_CONFIG_FILE) return true;
      const state = await context.stateStore.load();
      const previous = state.files[upload.relativePath];
      state.files[upload.relativePath] = {
        baseContentHash: previous?.baseContentHash ?? '',
        localContentHash: upload.contentHash,
        dirty: true,
        lastSyncedAt: previous?.lastSyncedAt ?? 0,
        ...(previous?.remoteEtag ? { remoteEtag: previous.remoteEtag } : {}),
      };
      await context.stateStore.save();
      return true;
    });
  }

  /**
   * A purge is recorded whether or not sync is on (it is published by the
   * next sync); a document moved to or from the trash is published with its
   * new revision.
   */
  function enqueueDelete(relativePath: string, deleteOptions: EnqueueDeleteOptions = {}): Promise<void> {
    const docId = documentIdOfPath(relativePath);
    if (!docId || vault.manifest()?.docs[docId] || !vault.vaultId() || !vault.masterKey()) return Promise.resolve();
    return scheduler.queue(async () => {
      const state = await context.stateStore.load();
      const queuedAt = Date.now();
      const base = deleteOptions.purgedEntry ? agreedBase(deleteOptions.purgedEntry) : null;
      state.outbox = state.outbox.filter((entry) => entry.docId !== docId);
      state.outbox.push({ id: `${queuedAt}:${relativePath}:${docId}`, kind: 'delete', relativePath, docId, purged: base, queuedAt });
      await context.stateStore.save();
      if (!canSync(context)) return;
      setStatus(context, relativePath, { state: 'pending', lastQueuedAt: queuedAt });
      if ((deleteOptions.flush ?? 'debounced') === 'immediate') await scheduler.flush();
      else scheduler.scheduleDebouncedFlush();
    });
  }

  function enqueueManifest(flush: FlushMode = 'debounced'): Promise<void> {
    return queued(flush, async () => true);
  }

  // --- rounds ----------------------------------------------------------------------------------

  function flushOutbox(undeferred = false): Promise<void> {
    return scheduler.flush(undeferred);
  }

  async function pullRemoteChanges(_reason = 'manual'): Promise<void> {
    if (!canSync(context)) return;
    try {
      await scheduler.inTurn(async () => {
        if (canSync(context)) await runRound(context, 'pull');
        showDevices();
      });
    } catch (error) {
      await noteFailure(error);
      throw error;
    }
  }

  /** A pull, then a publishing round: what changed here (documents, the tree, the workspace) goes up. */
  async function syncNow(reason = 'manual'): Promise<void> {
    await pullRemoteChanges(reason);
    if (canSync(context)) await flushOutbox(UNDEFERRED_REASONS.has(reason as SyncReason));
  }

  // --- whole vault and single files -------------------------------------------------------------

  function requireOpenVault() {
    if (!vault.isUnlocked() || !vault.manifest() || !vault.vaultId()) throw new Error('Vault is locked');
    return vault.manifest()!;
  }

  function uploadAllToS3(onProgress: (progress: TransferProgress) => void = () => {}): Promise<TransferReport> {
    requireOpenVault();
    return scheduler.inTurn(() => uploadWholeVault(context, onProgress));
  }

  function downloadAllFromS3(onProgress: (progress: TransferProgress) => void = () => {}): Promise<TransferReport> {
    requireOpenVault();
    return scheduler.inTurn(async () => {
      const report = await downloadWholeVault(context, onProgress);
      await vault.refreshVaultConfig();
      return report;
    });
  }

  /** Publishes one document now, with the same checks as a flush. */
  async function uploadDocToS3(docId: string): Promise<void> {
    const manifest = requireOpenVault();
    if (!manifest.docs[docId]) throw new Error('Document not found in manifest');
    await flushOutbox(true);
  }

  /** Brings one document in line with the remote now: taken, merged or recorded as a conflict. */
  async function downloadDocFromS3(docId: string): Promise<void> {
    requireOpenVault();
    if (!isSafeDocumentId(docId)) throw new Error(`Remote document not found: ${docId}`);
    const { manifest } = await scheduler.inTurn(() => readRemoteManifest(context));
    if (!manifest?.docs[docId]) throw new Error(`Remote document not found: ${docId}`);
    await pullRemoteChanges('manual');
  }

  /** One vault file from the remote now: a document is pulled, "vault.json" taken by its rule. */
  async function downloadVaultFileFromS3(relativePath: string): Promise<void> {
    const docId = documentIdOfPath(relativePath);
    if (docId) return downloadDocFromS3(docId);
    requireOpenVault();
    await pullRemoteChanges('manual');
  }

  /** Uploads one plain vault file now, with the same check of the remote copy as a flush. */
  async function uploadToS3Now(relativePath: string): Promise<void> {
    requireOpenVault();
    if (documentIdOfPath(relativePath)) throw new Error('Documents are uploaded with uploadDocToS3');
    const text = await vault.files().readText(relativePath);
    await enqueueUpload({ relativePath, contentHash: await contentHash(text), flush: 'debounced' });
    await flushOutbox(true);
  }

  /** The object as the bucket has it; null when there is no such key. */
  async function downloadS3Object(key: string): Promise<RemoteObject | null> {
    const object = await options.remote.get(key);
    return object === 'unchanged' ? null : object;
  }

  async function remoteManifest() {
    return (await readRemoteManifest(context)).manifest;
  }

  // --- conflicts and devices --------------------------------------------------------------------

  function recordRemoteConflict(conflict: SyncConflict): void {
    conflicts.open.set(conflict.docId, conflict);
    setStatus(context, conflict.relativePath, { state: 'error', lastError: conflict.reason });
  }

  /** Settles a conflict (see conflictResolution.ts); the next flush publishes the outcome. */
  async function resolveRemoteSyncConflict(key: string, choice: string | number): Promise<void> {
    await scheduler.inTurn(() => resolveConflict(context, key, choice));
    scheduler.scheduleDebouncedFlush();
  }

  /** Reads every device's record again, for the device list. */
  async function refreshDevices(): Promise<SyncDevice[]> {
    requireOpenVault();
    await scheduler.inTurn(async () => {
      if (canSync(context)) await readDeviceRecords(context);
    });
    showDevices();
    await showErrors();
    return [...devices];
  }

  // --- revision history ------------------------------------------------------------------------

  const history = createRevisionHistory({
    remote: options.remote,
    vaultId: () => {
      const id = vault.vaultId();
      if (!id) throw new Error('Vault config unavailable');
      return id;
    },
    openManifest: requireOpenVault,
    readRemoteManifest: remoteManifest,
    openDocument: (entry, base64) => openDocument(context, entry, base64),
    deviceId: options.deviceId,
    writeRevision: (docId, content) => {
      const title = vault.manifest()?.nodes.find((node) => node.id === docId)?.name ?? '';
      return vault.writeDocumentContent(docId, title, content, { queueRemote: true });
    },
    inTurn: scheduler.inTurn,
    lastPrunedAt: async () => (await context.stateStore.load()).lastPrunedAt,
    setLastPrunedAt: async (at) => {
      (await context.stateStore.load()).lastPrunedAt = at;
      await context.stateStore.save();
    },
    deviceBases: async () => {
      await readDeviceRecords(context);
      return [...context.state.records.values()].map(({ record }) => ({ bases: record.bases, syncedAt: record.syncedAt }));
    },
    canSync: () => canSync(context),
  });

  // --- reset -----------------------------------------------------------------------------------

  /** At lock or when the vault folder changes: timers stop and everything held in memory goes; what is stored stays. */
  function resetRemoteSyncState(): void {
    context.state = freshEngineState(context.state.generation + 1);
    scheduler.reset();
    context.stateStore.reset();
    context.status.clear();
    conflicts.forget();
    devices.splice(0, devices.length);
    errors.splice(0, errors.length);
  }

  /**
   * At unlock, once the manifest is loaded and before anything is edited:
   * the conflicts stored before the last lock are shown again, and a pull
   * the app was killed in the middle of is settled (see settleInterruptedTakes).
   */
  async function afterUnlock(): Promise<void> {
    if (!vault.vaultId() || !vault.masterKey() || !vault.manifest()) return;
    await conflicts.load(context);
    const state = await context.stateStore.load();
    if (Object.keys(state.pendingTakes).length > 0 || Object.keys(state.pendingMerges).length > 0) {
      await settleInterruptedTakes(context, state);
      await recordNoted(context);
      await context.stateStore.save();
    }
    await showErrors();
  }

  const syncOutbox = { enqueueUpload, enqueueDelete, enqueueManifest };

  return {
    syncOutbox,
    flushOutbox,
    pullRemoteChanges,
    syncNow,
    uploadAllToS3,
    downloadAllFromS3,
    uploadDocToS3,
    downloadDocFromS3,
    downloadVaultFileFromS3,
    uploadToS3Now,
    downloadS3Object,
    readRemoteManifest: remoteManifest,
    ...history,
    recordRemoteConflict,
    resolveRemoteSyncConflict,
    resetRemoteSyncState,
    afterUnlock,
    refreshDevices,
    remoteSyncStatus: context.status,
    remoteSyncConflicts: conflicts.open,
    droppedVersions: conflicts.dropped,
    syncDevices: devices,
    syncErrors: errors,
  };
}

export type SyncEngine = ReturnType<typeof createSyncEngine>;
export type { DocumentRevision, PruneReport } from './revisionHistory';
export type { SyncStamp } from './revisionAncestry';
export type { AppliedChanges, MergeFunction, PathSyncStatus, SyncPathState, SyncVault, SyncVaultFiles } from './engine/engineContext';
export type { SyncConflict, DroppedVersion } from './engine/conflictStore';
export { PartialTransferError, type TransferProgress, type TransferReport } from './engine/wholeVault';
