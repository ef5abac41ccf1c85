// The remote sync engine: keeps a vault's files in a bucket and brings other
// devices' changes back. Which documents wait for upload is read from the
// manifest (an entry whose revision differs from its agreed base); a flush
// checks the remote manifest, merges or records a conflict where the remote
// moved on, uploads an immutable copy of each revision and then the file,
// publishes a manifest that keeps every remote entry it did not change, and
// reads it back to find out whether another device's upload won the race.
import { reactive } from 'vue';
import { createLogger } from '../runtime/logger';
import { contentHash } from '../vault/crypto/contentHash';
import { cryptoService, withKey } from '../vault/crypto/cryptoService';
import type { DocumentEntry, DocumentRecord, Manifest } from '../vault/layout/manifest';
import { checkManifestVersion, normalizeManifest } from '../vault/layout/manifest';
import {
  docFilePath,
  MANIFEST_FILE,
  parentDirOf,
  trashFilePath,
  VAULT_CONFIG_FILE,
  WORKSPACE_DATA_FILE,
  WORKSPACE_META_FILE,
} from '../vault/layout/paths';
import { base64ToBytes, bytesToBase64, utf8Bytes, utf8Text } from '../vault/repository/codec';
import { DOCUMENT_CHANGED, type SyncManifestChanges } from '../vault/repository/documentRepository';
import type { FlushMode, OutboxUpload } from '../vault/repository/syncOutbox';
import {
  agreedBase,
  hasLocalChanges,
  localDocument,
  publishedEntry,
  remoteDocument,
  remoteStamp,
  takenEntry,
} from './entryStamps';
import { documentIdOfPath, isSafeDocumentId, objectKey, versionObjectKey } from './remoteLayout';
import {
  RemoteStoreError,
  type RemoteObject,
  type RemoteStore,
  type TransferOutcome,
  type VaultFileTransfer,
  type WriteConditions,
} from './remoteStore';
import {
  CONFLICT_MERGE_FAILED,
  CONFLICT_MISSING_BASE,
  CONFLICT_REMOTE_CHANGED,
  CONFLICT_REMOTE_DELETED,
  decideDocument,
  decidePurge,
  mergedBase,
  overwriteStamp,
  publicationStamp,
  type ConflictReason,
  type DocumentAction,
  type SyncStamp,
} from './revisionAncestry';
import { createRevisionHistory } from './revisionHistory';
import { createSyncStateStore, type DeleteEntry, type SyncState, type SyncStateStorage } from './syncStateStore';
import { mergeTrees, type TreeBase } from './treeMerge';

const RETRY_BASE_DELAY_MS = 1_000;
const RETRY_MAX_DELAY_MS = 30_000;
const DEBOUNCE_MS = 1_200;
const FLUSH_WAIT_STEP_MS = 25;
/** Files per host batch in a whole-vault transfer: progress is reported between batches. */
const TRANSFER_SLICE = 32;
/** Syncs the user asked for, or that run once typing stopped: never held back by the typing deadline. */
const UNDEFERRED_REASONS: ReadonlySet<string> = new Set(['manual', 'current-file', 'editor-idle']);
/** Rounds of one flush: a lost race or a merge costs a round. */
const MAX_FLUSH_ROUNDS = 4;
const PULLED_WORKSPACE_FILES = [WORKSPACE_META_FILE, WORKSPACE_DATA_FILE] as const;

export type SyncPathState = 'idle' | 'pending' | 'syncing' | 'error';

export interface PathSyncStatus {
  state: SyncPathState;
  lastError?: string;
  lastSyncedAt?: number;
  lastSyncedRevision?: number;
  lastQueuedAt?: number;
  lastQueuedRevision?: number;
}

export interface SyncConflict {
  kind: 'document' | 'file';
  /** The document's id; for a plain file its relative path. */
  docId: string;
  relativePath: string;
  localRevision: string;
  remoteRevision: string;
  localContent: string;
  remoteContent: string;
  detectedAt: number;
  reason: ConflictReason;
}

export type MergeFunction = (base: string, local: string, remote: string) => { merged: string; conflict: boolean };

export interface SyncVaultFiles {
  exists(relativePath: string): Promise<boolean>;
  mkdir(relativePath: string): Promise<void>;
  readText(relativePath: string): Promise<string>;
  writeText(relativePath: string, content: string): Promise<void>;
  writeBinaryBase64(relativePath: string, base64: string): Promise<void>;
  rename(fromRelativePath: string, toRelativePath: string): Promise<void>;
  delete(relativePath: string): Promise<void>;
}

/** What the engine needs of the vault: its state and the document repository's operations. */
export interface SyncVault {
  vaultId(): string | null;
  isUnlocked(): boolean;
  manifest(): Manifest | null;
  masterKey(): Uint8Array | null;
  files(): SyncVaultFiles;
  markLocalWrite(path: string): void;
  /** Makes durable what sync changed in the manifest in memory (entries replaced, stamped or removed, the tree). */
  recordSyncChanges(changes: SyncManifestChanges): Promise<void>;
  readDocumentContent(id: string): Promise<string>;
  writeDocumentContent(
    id: string,
    title: string,
    content: string,
    options: { queueRemote: boolean; parentRevisionId?: string; expectRevisionId?: string },
  ): Promise<void>;
  /** Runs `work` with no write of the document in progress. */
  runExclusive<T>(id: string, work: () => Promise<T>): Promise<T>;
  dropDocumentKey(id: string): void;
  /** Reads "vault.json" again after a download replaced it. */
  refreshVaultConfig(): Promise<void>;
}

export interface SyncEngineOptions {
  vault: SyncVault;
  remote: RemoteStore;
  storage: () => SyncStateStorage;
  deviceId: () => string;
  /** A native host, a loaded configuration, object storage and cloud sync switched on. */
  isActive: () => boolean;
  /** True while the user types and uploads wait. */
  shouldDeferFlush: () => boolean;
  /** Names the remote (endpoint and bucket): another name is another remote, checked afresh. */
  remoteTarget: () => string;
  isCriticalOperationActive: () => boolean;
  merge: MergeFunction;
}

export interface TransferProgress {
  phase: 'uploading' | 'finalizing' | 'downloading';
  current: number;
  total: number;
  path: string;
}

export interface TransferReport {
  total: number;
  transferred: number;
  failed: { path: string; error: string }[];
}

/** A whole-vault transfer that left files behind: it says which. */
export class PartialTransferError extends Error {
  constructor(
    readonly report: TransferReport,
    done: 'Uploaded' | 'Downloaded',
  ) {
    super(`${done} ${report.transferred} of ${report.total} files; failed: ${report.failed.map((file) => file.path).join(', ')}`);
    this.name = 'PartialTransferError';
  }
}

export interface EnqueueUploadRequest {
  relativePath: string;
  contentHash: string;
  flush?: FlushMode;
  docId?: string;
  revision?: number;
}

export interface EnqueueDeleteOptions {
  flush?: FlushMode;
  /** A purged document's entry as it was: its agreed base decides whether the remote copy may go. */
  purgedEntry?: DocumentEntry;
}

const logger = createLogger('S3 Sync');

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

interface DocumentPublication {
  docId: string;
  entry: DocumentEntry;
  /** The file the remote entry pointed at before, when it moved (to or from the trash). */
  previousRemoteFile: string | null;
}

export function createSyncEngine(options: SyncEngineOptions) {
  const { vault, remote } = options;
  const stateStore = createSyncStateStore({
    storage: options.storage,
    masterKey: vault.masterKey,
    vaultId: () => vault.vaultId() ?? 'unknown',
    deviceId: options.deviceId,
  });

  const remoteSyncStatus = reactive(new Map<string, PathSyncStatus>());
  const remoteSyncConflicts = reactive(new Map<string, SyncConflict>());

  let queueChain: Promise<void> = Promise.resolve();
  let debounceTimer: ReturnType<typeof setTimeout> | null = null;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let retryCount = 0;
  let flushing: Promise<void> | null = null;
  /** Pulls and flushes run one at a time: each works on what the other left. */
  let syncTurn: Promise<void> = Promise.resolve();
  /** The remote tree both sides last agreed on in this session. */
  let agreedTree: Manifest['nodes'] | null = null;
  /** Documents whose agreed revision must be uploaded again: the remote lost it to a stale overwrite. */
  const republish = new Set<string>();
  /** Documents a pull removed because the remote side deleted them: their nodes go too. */
  const removedByPull = new Set<string>();
  /** Whether the plain files were compared with their agreed state in this session. */
  let plainFilesChecked = false;
  let stagingCounter = 0;
  /** The last remote manifest read or written, with its ETag: reading it again unchanged costs no body. */
  let remoteCache: { manifest: Manifest; etag: string } | null = null;
  /** Whether the last read of the remote manifest found it unchanged. */
  let remoteUnchanged = false;
  /** Raised by every reset: work begun before it leaves no state behind. */
  let generation = 0;
  /** Cleared when the service turns conditional writes down as unknown. */
  let conditionalWrites = true;
  /** What sync changed in the local manifest and has not recorded yet: recorded at the end of each step. */
  const noted = { documents: new Set<string>(), removed: new Map<string, string>(), tree: false };
  /** The remote the knowledge held in memory belongs to. */
  let knownTarget: string | null = null;
  /** The loaded state whose saved `republish` list was taken over. */
  let adoptedState: SyncState | null = null;

  // --- small helpers ---------------------------------------------------------------------

  function vaultId(): string {
    const id = vault.vaultId();
    if (!id) throw new Error('Vault config unavailable');
    return id;
  }

  function requireManifest(): Manifest {
    const manifest = vault.manifest();
    if (!vault.isUnlocked() || !manifest) throw new Error('Vault is locked');
    return manifest;
  }

  function canSync(): boolean {
    return options.isActive() && vault.isUnlocked() && vault.manifest() !== null && vault.vaultId() !== null;
  }

  function setStatus(path: string, changes: Partial<PathSyncStatus>): void {
    const current = remoteSyncStatus.get(path) ?? { state: 'idle' as const };
    remoteSyncStatus.set(path, { ...current, ...changes });
  }

  function markSynced(path: string, revision?: number): void {
    const { lastError: _dropped, ...current } = remoteSyncStatus.get(path) ?? { state: 'idle' as const };
    remoteSyncStatus.set(path, {
      ...current,
      state: 'idle',
      lastSyncedAt: Date.now(),
      ...(revision !== undefined ? { lastSyncedRevision: revision } : {}),
    });
  }

  function stagingPath(target: string): string {
    stagingCounter += 1;
    // ".tmp." keeps the watcher from reporting the staged file.
    return `${target}.tmp.${Date.now()}${stagingCounter}`;
  }

  function noteDocument(docId: string): void {
    noted.removed.delete(docId);
    noted.documents.add(docId);
  }

  function noteRemoved(docId: string, file: string): void {
    noted.documents.delete(docId);
    noted.removed.set(docId, file);
  }

  /** Records what sync changed in the local manifest; kept for the next try when recording fails. */
  async function recordNoted(): Promise<void> {
    if (noted.documents.size === 0 && noted.removed.size === 0 && !noted.tree) return;
    const changes = { documents: new Set(noted.documents), removed: new Map(noted.removed), tree: noted.tree };
    noted.documents.clear();
    noted.removed.clear();
    noted.tree = false;
    try {
      await vault.recordSyncChanges(changes);
    } catch (error) {
      for (const id of changes.documents) if (!noted.removed.has(id)) noted.documents.add(id);
      for (const [id, file] of changes.removed) if (!noted.documents.has(id)) noted.removed.set(id, file);
      noted.tree ||= changes.tree;
      throw error;
    }
  }

  async function withMasterKey<T>(use: (key: Uint8Array) => Promise<T>): Promise<T> {
    const key = vault.masterKey();
    if (!key) throw new Error('Vault is locked');
    return withKey(key.slice(), use);
  }

  // --- sealed data -------------------------------------------------------------------------

  async function sealManifest(manifest: Manifest): Promise<string> {
    return withMasterKey(async (key) =>
      bytesToBase64(await cryptoService.encryptBytes(utf8Bytes(JSON.stringify(manifest)), key)),
    );
  }

  async function openManifest(base64: string): Promise<Manifest> {
    return withMasterKey(async (key) => {
      const plain = await cryptoService.decryptBytes(await base64ToBytes(base64), key);
      return normalizeManifest(checkManifestVersion(JSON.parse(utf8Text(plain))));
    });
  }

  /** The content of a sealed document file, opened with the key `entry` wraps. */
  async function openDocument(entry: DocumentEntry, base64: string): Promise<string> {
    const docKey = await withMasterKey(async (key) =>
      cryptoService.decryptBytes(await base64ToBytes(entry.docKeyEnc), key),
    );
    return withKey(docKey, async (key) => {
      const plain = await cryptoService.decryptBytes(await base64ToBytes(base64), key);
      const record = JSON.parse(utf8Text(plain)) as Partial<DocumentRecord> | null;
      return typeof record?.content === 'string' ? record.content : '';
    });
  }

  // --- the remote manifest and documents ---------------------------------------------------

  /** The remote manifest, or null when there is none; any failure to read it throws. */
  async function readRemoteManifest(): Promise<Manifest | null> {
    const cached = remoteCache;
    const object = await remote.get(objectKey(vaultId(), MANIFEST_FILE), cached?.etag);
    remoteUnchanged = object === 'unchanged' && cached !== null;
    if (object === 'unchanged' && cached) return structuredClone(cached.manifest);
    if (!object || object === 'unchanged') {
      remoteCache = null;
      return null;
    }
    const manifest = await openManifest(object.base64);
    remoteCache = object.etag ? { manifest: structuredClone(manifest), etag: object.etag } : null;
    return manifest;
  }

  /**
   * Uploads `manifest` as the remote one, on the condition (where the service
   * honours it) that the remote is still the one it was built on.
   */
  async function putRemoteManifest(manifest: Manifest, basedOn: Manifest | null, given?: WriteConditions): Promise<void> {
    const files = vault.files();
    const key = objectKey(vaultId(), MANIFEST_FILE);
    const staged = stagingPath(MANIFEST_FILE);
    await files.writeBinaryBase64(staged, await sealManifest(manifest));
    const cachedEtag = basedOn && remoteCache ? remoteCache.etag : undefined;
    const conditions: WriteConditions =
      given ?? (!conditionalWrites ? {} : basedOn ? (cachedEtag ? { ifMatch: cachedEtag } : {}) : { ifNoneMatch: '*' });
    try {
      let etag: string | null;
      try {
        etag = await remote.uploadVaultFile(key, staged, conditions);
      } catch (error) {
        if (!(error instanceof RemoteStoreError && error.conditionsUnsupported) || Object.keys(conditions).length === 0) {
          throw error;
        }
        conditionalWrites = false;
        etag = await remote.uploadVaultFile(key, staged);
      }
      remoteCache = etag ? { manifest: structuredClone(manifest), etag } : null;
    } finally {
      await files.delete(staged).catch(() => {});
    }
  }

  /** The content of one published revision, from its immutable copy; null when the copy cannot be had or opened. */
  async function revisionContent(docId: string, revisionId: string, keyHolders: DocumentEntry[]): Promise<string | null> {
    const object = await remote.get(versionObjectKey(vaultId(), docId, revisionId));
    if (!object || object === 'unchanged') return null;
    for (const holder of keyHolders) {
      try {
        return await openDocument(holder, object.base64);
      } catch {
        // Sealed under another key (a document made twice under one id): try the next.
      }
    }
    return null;
  }

  /** The remote document's text; its revision copy first, its file for a revision published without one. */
  async function remoteDocumentContent(docId: string, entry: DocumentEntry): Promise<string> {
    if (entry.deleted) return '';
    const copy = await revisionContent(docId, entry.revisionId, [entry]);
    if (copy !== null) return copy;
    const object = await remote.get(objectKey(vaultId(), entry.file));
    if (!object || object === 'unchanged') throw new Error(`Failed to download remote document: ${entry.file}`);
    return openDocument(entry, object.base64);
  }

  // --- sync state --------------------------------------------------------------------------

  async function saveState(): Promise<void> {
    try {
      const docs = vault.manifest()?.docs;
      (await stateStore.load()).republish = [...republish].filter((docId) => !docs || docs[docId]);
      await stateStore.save();
    } catch (error) {
      logger.error('Failed to save local sync state', error);
    }
  }

  /** Drops what is known about the remote in this session: it is another one now. */
  function forgetRemote(): void {
    remoteCache = null;
    remoteUnchanged = false;
    conditionalWrites = true;
    agreedTree = null;
    plainFilesChecked = false;
    remoteSyncConflicts.clear();
    remoteSyncStatus.clear();
  }

  /**
   * Before every turn: a new endpoint or bucket is a new remote. What was
   * agreed with the old one says nothing about what the new one holds, so
   * every document is compared afresh, and one missing there is uploaded,
   * never taken for deleted. The mark survives a restart until it is settled.
   */
  async function followRemoteTarget(): Promise<void> {
    if (!canSync()) return;
    const target = options.remoteTarget();
    if (knownTarget !== null && knownTarget !== target) forgetRemote();
    knownTarget = target;
    const state = await stateStore.load();
    if (state !== adoptedState) {
      adoptedState = state;
      for (const docId of state.republish) republish.add(docId);
    }
    if (state.remoteTarget === target) return;
    if (state.remoteTarget !== '') {
      logger.warn('Sync target changed: every document is checked against the new remote');
      forgetRemote();
      state.files = {};
      state.lastPulledAt = 0;
      state.lastPushedAt = 0;
      state.treeAgreedAt = 0;
      state.lastPrunedAt = 0;
      for (const docId of Object.keys(requireManifest().docs)) republish.add(docId);
    }
    state.remoteTarget = target;
    await saveState();
  }

  function deletesOf(state: SyncState): DeleteEntry[] {
    return state.outbox.filter((entry): entry is DeleteEntry => entry.kind === 'delete');
  }

  // --- scheduling --------------------------------------------------------------------------

  function clearRetry(): void {
    if (retryTimer) clearTimeout(retryTimer);
    retryTimer = null;
  }

  function scheduleRetry(reason: string): void {
    if (!options.isActive() || retryTimer) return;
    retryCount += 1;
    const delay = Math.min(RETRY_BASE_DELAY_MS * 2 ** (retryCount - 1), RETRY_MAX_DELAY_MS);
    retryTimer = setTimeout(() => {
      retryTimer = null;
      flushOutbox().catch((error: unknown) => logger.warn(`Retry flush failed (${reason})`, error));
    }, delay);
  }

  function scheduleDebouncedFlush(): void {
    if (debounceTimer) clearTimeout(debounceTimer);
    debounceTimer = setTimeout(() => {
      debounceTimer = null;
      flushOutbox().catch((error: unknown) => logger.warn('Debounced flush failed', error));
    }, DEBOUNCE_MS);
  }

  /** Runs `work` on the queueing chain; an "immediate" flush follows it outside the chain. */
  function queue(flush: FlushMode, work: () => Promise<boolean>): Promise<void> {
    const step = queueChain.then(async () => (canSync() ? work() : false));
    queueChain = step.then(
      () => {},
      () => {},
    );
    return step.then(async (queued) => {
      if (!queued) return;
      if (flush === 'immediate') await flushOutbox();
      else scheduleDebouncedFlush();
    });
  }

  // --- queueing ----------------------------------------------------------------------------

  function enqueueUpload(upload: EnqueueUploadRequest | OutboxUpload): Promise<void> {
    const flush = ('flush' in upload && upload.flush) || 'debounced';
    return queue(flush, async () => {
      const queuedAt = Date.now();
      if ('docId' in upload && upload.docId) {
        // The manifest entry itself says the document waits for upload.
        setStatus(upload.relativePath, {
          state: 'pending',
          lastQueuedAt: queuedAt,
          ...(upload.revision !== undefined ? { lastQueuedRevision: upload.revision } : {}),
        });
        return true;
      }
      const state = await stateStore.load();
      const previous = state.files[upload.relativePath];
      state.files[upload.relativePath] = {
        baseContentHash: previous?.baseContentHash ?? '',
        localContentHash: upload.contentHash,
        dirty: true,
        lastSyncedAt: previous?.lastSyncedAt ?? 0,
      };
      await saveState();
      setStatus(upload.relativePath, { state: 'pending', lastQueuedAt: queuedAt });
      return true;
    });
  }

  function enqueueDelete(relativePath: string, deleteOptions: EnqueueDeleteOptions = {}): Promise<void> {
    return queue(deleteOptions.flush ?? 'debounced', async () => {
      const docId = documentIdOfPath(relativePath);
      // A document still in the manifest moved between "docs" and the trash:
      // its publication removes the old remote file once it is published.
      if (docId && vault.manifest()?.docs[docId]) return true;
      const state = await stateStore.load();
      const queuedAt = Date.now();
      const purged = deleteOptions.purgedEntry ? localDocument(deleteOptions.purgedEntry).base : null;
      state.outbox = state.outbox.filter((entry) => !(entry.kind === 'delete' && entry.relativePath === relativePath));
      state.outbox.push({
        id: `${queuedAt}:${relativePath}:${docId ?? 'delete'}`,
        kind: 'delete',
        relativePath,
        ...(docId ? { docId, purged } : {}),
        queuedAt,
      });
      delete state.files[relativePath];
      await saveState();
      setStatus(relativePath, { state: 'pending', lastQueuedAt: queuedAt });
      return true;
    });
  }

  function enqueueManifest(flush: FlushMode = 'debounced'): Promise<void> {
    return queue(flush, async () => {
      const state = await stateStore.load();
      // One mark for any number of tree changes: saved only when it appears.
      const queuedAt = Date.now();
      const mark = state.outbox.find((entry) => entry.kind === 'sync-manifest');
      if (mark) {
        mark.queuedAt = queuedAt;
      } else {
        state.outbox.push({ id: `${queuedAt}:${MANIFEST_FILE}:sync-manifest`, kind: 'sync-manifest', relativePath: MANIFEST_FILE, queuedAt });
        await saveState();
      }
      return true;
    });
  }

  // --- conflicts ---------------------------------------------------------------------------

  async function recordDocumentConflict(
    docId: string,
    local: DocumentEntry | null,
    remoteEntry: DocumentEntry | null,
    reason: ConflictReason,
    contents?: { local: string; remote: string },
  ): Promise<void> {
    const localContent = contents?.local ?? (local ? await vault.readDocumentContent(docId).catch(() => '') : '');
    const remoteContent =
      contents?.remote ?? (remoteEntry ? await remoteDocumentContent(docId, remoteEntry).catch(() => '') : '');
    recordRemoteConflict({
      kind: 'document',
      docId,
      relativePath: local?.file ?? remoteEntry?.file ?? docFilePath(docId),
      localRevision: local?.revisionId ?? 'local',
      remoteRevision: remoteEntry?.revisionId ?? '',
      localContent,
      remoteContent,
      detectedAt: Date.now(),
      reason,
    });
  }

  function recordRemoteConflict(conflict: SyncConflict): void {
    remoteSyncConflicts.set(conflict.docId, conflict);
    setStatus(conflict.relativePath, { state: 'error', lastError: conflict.reason });
    logger.warn(`Conflict on ${conflict.kind === 'document' ? `document ${conflict.docId}` : 'a vault file'}: ${conflict.reason}`);
  }

  // --- applying remote documents -----------------------------------------------------------

  /**
   * Replaces the local document with the remote revision: downloaded next to
   * its place, then moved there while no local write of it runs, and only if
   * the local revision is still the one the decision was made on.
   */
  async function takeRemote(docId: string, expectedRevisionId: string | null, entry: DocumentEntry): Promise<boolean> {
    const files = vault.files();
    const target = entry.file;
    if (target !== docFilePath(docId) && target !== trashFilePath(docId)) {
      throw new Error(`Invalid remote document path: ${target}`);
    }
    const parent = parentDirOf(target);
    if (parent) await files.mkdir(parent);
    const staged = stagingPath(target);
    const id = vaultId();
    const found =
      (await remote.downloadToVaultFile(versionObjectKey(id, docId, entry.revisionId), staged)) ||
      (await remote.downloadToVaultFile(objectKey(id, target), staged));
    if (!found) throw new Error(`Failed to download remote document: ${target}`);
    const applied = await vault.runExclusive(docId, async () => {
      const manifest = requireManifest();
      const current = manifest.docs[docId];
      if ((current?.revisionId ?? null) !== expectedRevisionId) return false;
      vault.markLocalWrite(target);
      await files.rename(staged, target);
      if (current && current.file !== target) {
        vault.markLocalWrite(current.file);
        await files.delete(current.file).catch(() => {});
      }
      manifest.docs[docId] = takenEntry(entry);
      vault.dropDocumentKey(docId);
      noteDocument(docId);
      return true;
    });
    if (!applied) {
      await files.delete(staged).catch(() => {});
      return false;
    }
    remoteSyncConflicts.delete(docId);
    republish.delete(docId);
    markSynced(target, entry.revision);
    return true;
  }

  /** Removes a local document the remote side deleted; false when it changed meanwhile. */
  async function removeLocal(docId: string, expectedRevisionId: string): Promise<boolean> {
    const files = vault.files();
    return vault.runExclusive(docId, async () => {
      const manifest = requireManifest();
      const current = manifest.docs[docId];
      if (!current || current.revisionId !== expectedRevisionId) return false;
      vault.markLocalWrite(current.file);
      await files.delete(current.file).catch(() => {});
      delete manifest.docs[docId];
      vault.dropDocumentKey(docId);
      remoteSyncStatus.delete(current.file);
      removedByPull.add(docId);
      noteRemoved(docId, current.file);
      return true;
    });
  }

  function titleOf(docId: string): string {
    return vault.manifest()?.nodes.find((node) => node.id === docId)?.name ?? '';
  }

  /** Both sides changed the document: merge three-way over the content of `baseRevisionId`. */
  async function mergeDocument(docId: string, local: DocumentEntry, remoteEntry: DocumentEntry, baseRevisionId: string): Promise<void> {
    const localContent = await vault.readDocumentContent(docId);
    const remoteContent = await remoteDocumentContent(docId, remoteEntry);
    const baseContent =
      baseRevisionId === local.revisionId
        ? localContent
        : await revisionContent(docId, baseRevisionId, [remoteEntry, local]);
    const contents = { local: localContent, remote: remoteContent };
    if (baseContent === null) {
      await recordDocumentConflict(docId, local, remoteEntry, CONFLICT_MISSING_BASE, contents);
      return;
    }
    const result = options.merge(baseContent, localContent, remoteContent);
    if (result.conflict) {
      await recordDocumentConflict(docId, local, remoteEntry, CONFLICT_MERGE_FAILED, contents);
      return;
    }
    if (result.merged === remoteContent) {
      // Everything the local side changed is in the remote revision already.
      await takeRemote(docId, local.revisionId, remoteEntry);
      return;
    }
    await writeOnTopOfRemote(docId, local, remoteEntry, result.merged);
    remoteSyncConflicts.delete(docId);
  }

  /** A new local revision with `content` made on top of the remote one: what the next flush publishes. */
  async function writeOnTopOfRemote(docId: string, local: DocumentEntry, remoteEntry: DocumentEntry, content: string): Promise<boolean> {
    const localBase = agreedBase(local);
    try {
      await vault.writeDocumentContent(docId, titleOf(docId), content, {
        queueRemote: true,
        parentRevisionId: remoteEntry.revisionId,
        expectRevisionId: local.revisionId,
      });
    } catch (error) {
      if (messageOf(error) === DOCUMENT_CHANGED) return false;
      throw error;
    }
    const written = requireManifest().docs[docId];
    if (written) written.syncBase = mergedBase(remoteStamp(remoteEntry), localBase);
    noteDocument(docId);
    return true;
  }

  /** A document synced before is missing from the remote manifest: deleted there, or lost to a stale overwrite. */
  async function goneDocument(docId: string, local: DocumentEntry): Promise<void> {
    const id = vaultId();
    const stillThere = await Promise.all(
      [docFilePath(docId), trashFilePath(docId)].map((path) => remote.exists(objectKey(id, path))),
    );
    if (stillThere.some(Boolean)) {
      republish.add(docId);
      setStatus(local.file, { state: 'pending' });
      return;
    }
    if (hasLocalChanges(local)) {
      await recordDocumentConflict(docId, local, null, CONFLICT_REMOTE_DELETED, {
        local: await vault.readDocumentContent(docId).catch(() => ''),
        remote: '',
      });
      return;
    }
    await removeLocal(docId, local.revisionId);
  }

  function adopt(docId: string, remoteEntry: DocumentEntry): void {
    const local = vault.manifest()?.docs[docId];
    if (!local || local.revisionId !== remoteEntry.revisionId) return;
    local.syncBase = remoteStamp(remoteEntry);
    local.lastSyncedRevision = local.revision;
    noteDocument(docId);
    republish.delete(docId);
    markSynced(local.file, local.revision);
  }

  /** Brings one document in line with the remote manifest; what cannot be settled becomes a conflict. */
  async function reconcileDocument(docId: string, remoteManifest: Manifest, action: DocumentAction): Promise<void> {
    const local = vault.manifest()?.docs[docId] ?? null;
    const remoteEntry = remoteManifest.docs[docId] ?? null;
    const known = remoteSyncConflicts.get(docId);
    // A conflict already recorded between these two revisions waits for the user; nothing to fetch again.
    if (
      known &&
      (action.kind === 'merge' || action.kind === 'conflict' || action.kind === 'gone') &&
      known.localRevision === (local?.revisionId ?? 'local') &&
      known.remoteRevision === (remoteEntry?.revisionId ?? '')
    ) {
      return;
    }
    switch (action.kind) {
      case 'none':
        remoteSyncConflicts.delete(docId);
        return;
      case 'publish':
        if (local && !hasLocalChanges(local)) republish.add(docId);
        if (local) setStatus(local.file, { state: 'pending' });
        return;
      case 'adopt':
        adopt(docId, remoteEntry!);
        return;
      case 'take':
        await takeRemote(docId, local?.revisionId ?? null, remoteEntry!);
        return;
      case 'merge':
        await mergeDocument(docId, local!, remoteEntry!, action.baseRevisionId);
        return;
      case 'conflict':
        await recordDocumentConflict(docId, local, remoteEntry, action.reason);
        return;
      case 'gone':
        await goneDocument(docId, local!);
        return;
    }
  }

  function decide(docId: string, remoteManifest: Manifest | null): DocumentAction {
    const local = vault.manifest()?.docs[docId] ?? null;
    const remoteEntry = remoteManifest?.docs[docId] ?? null;
    // No remote manifest at all is an empty remote, never a deletion of everything.
    if (local && (!remoteManifest || (!remoteEntry && republish.has(docId)))) return { kind: 'publish' };
    return decideDocument(local && localDocument(local), remoteEntry && remoteDocument(remoteEntry));
  }

  /**
   * Reconciles every document in `docIds`; one failing document does not stop
   * the others, and the first failure is thrown at the end.
   */
  async function reconcileDocuments(docIds: Iterable<string>, remoteManifest: Manifest, skip: ReadonlySet<string>): Promise<void> {
    let failure: unknown = null;
    for (const docId of docIds) {
      if (skip.has(docId)) continue;
      if (!isSafeDocumentId(docId)) {
        logger.warn('Skipping a document id that cannot name a file');
        continue;
      }
      try {
        await reconcileDocument(docId, remoteManifest, decide(docId, remoteManifest));
      } catch (error) {
        const path = vault.manifest()?.docs[docId]?.file ?? remoteManifest.docs[docId]?.file ?? docFilePath(docId);
        setStatus(path, { state: 'error', lastError: messageOf(error) });
        logger.error(`Failed to sync document ${docId}`, error);
        failure ??= error;
      }
    }
    if (failure) throw failure;
  }

  // --- the tree ------------------------------------------------------------------------------

  async function treeBase(): Promise<TreeBase> {
    if (agreedTree) return { kind: 'agreed', nodes: agreedTree };
    const state = await stateStore.load();
    return { kind: 'since', agreedAt: state.treeAgreedAt };
  }

  /** Documents whose local changes are not published yet: their nodes stay whatever the remote did. */
  function unpublishedDocuments(manifest: Manifest): Set<string> {
    const ids = new Set<string>();
    for (const [id, entry] of Object.entries(manifest.docs)) if (hasLocalChanges(entry) || republish.has(id)) ids.add(id);
    return ids;
  }

  // --- plain files -----------------------------------------------------------------------------

  interface RemoteText {
    text: string;
    hash: string;
    etag: string | null;
  }

  /** The remote copy of a plain file; "unchanged" when it still has the ETag both sides agreed on. */
  async function remoteText(path: string, agreedEtag: string | undefined): Promise<RemoteText | null | 'unchanged'> {
    const object = await remote.get(objectKey(vaultId(), path), agreedEtag);
    if (!object || object === 'unchanged') return object;
    const text = utf8Text(await base64ToBytes(object.base64));
    return { text, hash: await contentHash(text), etag: object.etag };
  }

  function recordFileConflict(path: string, localContent: string, remoteContent: string): void {
    recordRemoteConflict({
      kind: 'file',
      docId: path,
      relativePath: path,
      localRevision: 'local',
      remoteRevision: 'remote',
      localContent,
      remoteContent,
      detectedAt: Date.now(),
      reason: CONFLICT_REMOTE_CHANGED,
    });
  }

  /** Uploads a changed plain file unless the remote copy changed since both agreed on it. */
  async function publishPlainFile(state: SyncState, path: string): Promise<boolean> {
    const file = state.files[path];
    if (!file?.dirty || remoteSyncConflicts.has(path)) return false;
    const remoteFile = await remoteText(path, file.remoteEtag);
    const localHash = file.localContentHash;
    if (remoteFile && remoteFile !== 'unchanged' && remoteFile.hash !== file.baseContentHash && remoteFile.hash !== localHash) {
      const localText = await vault.files().readText(path).catch(() => '');
      recordFileConflict(path, localText, remoteFile.text);
      return false;
    }
    let etag = remoteFile && remoteFile !== 'unchanged' ? remoteFile.etag : (file.remoteEtag ?? null);
    if (remoteFile === 'unchanged' || remoteFile?.hash !== localHash) {
      const conditions: WriteConditions = !conditionalWrites ? {} : etag ? { ifMatch: etag } : remoteFile ? {} : { ifNoneMatch: '*' };
      etag = await remote.uploadVaultFile(objectKey(vaultId(), path), path, conditions);
    }
    const current = state.files[path];
    if (current) {
      current.baseContentHash = localHash;
      current.lastSyncedAt = Date.now();
      if (etag) current.remoteEtag = etag;
      else delete current.remoteEtag;
      // A write while it uploaded queued a newer content: that one still waits.
      current.dirty = current.localContentHash !== localHash;
    }
    markSynced(path);
    return true;
  }

  /**
   * Once per session: plain files changed while sync was off were never
   * queued; their content is compared with what both sides agreed on.
   */
  async function checkPlainFiles(state: SyncState): Promise<void> {
    if (plainFilesChecked) return;
    const files = vault.files();
    for (const path of [VAULT_CONFIG_FILE, ...PULLED_WORKSPACE_FILES]) {
      if (!(await files.exists(path))) continue;
      const hash = await contentHash(await files.readText(path));
      const known = state.files[path];
      if (known && (known.dirty || known.baseContentHash === hash)) continue;
      state.files[path] = {
        baseContentHash: known?.baseContentHash ?? '',
        localContentHash: hash,
        dirty: true,
        lastSyncedAt: known?.lastSyncedAt ?? 0,
      };
    }
    plainFilesChecked = true;
  }

  /** Takes the remote workspace files unless they changed here too. */
  async function pullPlainFiles(state: SyncState): Promise<void> {
    const files = vault.files();
    for (const path of PULLED_WORKSPACE_FILES) {
      const known = state.files[path];
      if (known?.dirty || remoteSyncConflicts.has(path)) continue;
      const remoteFile = await remoteText(path, known?.remoteEtag);
      if (!remoteFile || remoteFile === 'unchanged') continue;
      if (remoteFile.hash === known?.baseContentHash) {
        if (remoteFile.etag) known.remoteEtag = remoteFile.etag;
        continue;
      }
      const localText = (await files.exists(path)) ? await files.readText(path) : null;
      const localHash = localText === null ? null : await contentHash(localText);
      const unchangedHere = localHash === null || localHash === known?.baseContentHash || localHash === remoteFile.hash;
      if (!unchangedHere) {
        recordFileConflict(path, localText ?? '', remoteFile.text);
        continue;
      }
      if (localHash !== remoteFile.hash) {
        const parent = parentDirOf(path);
        if (parent) await files.mkdir(parent);
        vault.markLocalWrite(path);
        await files.writeText(path, remoteFile.text);
      }
      state.files[path] = {
        baseContentHash: remoteFile.hash,
        localContentHash: remoteFile.hash,
        dirty: false,
        lastSyncedAt: Date.now(),
        ...(remoteFile.etag ? { remoteEtag: remoteFile.etag } : {}),
      };
      markSynced(path);
    }
  }

  // --- flush -----------------------------------------------------------------------------------

  /**
   * Uploads the revision copies, then the files, of the documents; a document
   * written meanwhile is left for the next round, since its upload may hold
   * the newer bytes. Gives what may be published and the first failure.
   */
  async function uploadDocuments(
    docIds: string[],
    remoteManifest: Manifest | null,
  ): Promise<{ publications: DocumentPublication[]; failure: Error | null }> {
    const id = vaultId();
    const snapshots: { docId: string; entry: DocumentEntry }[] = [];
    for (const docId of docIds) {
      const entry = await vault.runExclusive(docId, async () => {
        const current = vault.manifest()?.docs[docId];
        return current ? (structuredClone(current) as DocumentEntry) : null;
      });
      if (!entry) continue;
      snapshots.push({ docId, entry });
      setStatus(entry.file, { state: 'syncing' });
    }
    // The immutable copies go first: no manifest ever names a revision whose bytes are not in the bucket.
    const copies = await remote.uploadVaultFiles(
      snapshots.map(({ docId, entry }) => ({ key: versionObjectKey(id, docId, entry.revisionId), relativePath: entry.file })),
    );
    const copied = snapshots.filter((_, i) => !copies[i]!.error);
    const files = await remote.uploadVaultFiles(
      copied.map(({ entry }) => ({ key: objectKey(id, entry.file), relativePath: entry.file })),
    );
    const failure = [...copies, ...files].find((outcome) => outcome.error)?.error ?? null;

    const publications: DocumentPublication[] = [];
    for (const [i, { docId, entry }] of copied.entries()) {
      if (files[i]!.error) continue;
      const unchanged = await vault.runExclusive(docId, async () => {
        const current = vault.manifest()?.docs[docId];
        return current?.revisionId === entry.revisionId && current.file === entry.file;
      });
      if (!unchanged) continue;
      const stamp = publicationStamp(entry.revisionId, agreedBase(entry), options.deviceId());
      const previous = remoteManifest?.docs[docId]?.file ?? null;
      publications.push({
        docId,
        entry: publishedEntry(entry, stamp),
        previousRemoteFile: previous !== entry.file ? previous : null,
      });
    }
    return { publications, failure };
  }

  function buildRemoteManifest(
    remoteManifest: Manifest | null,
    local: Manifest,
    base: TreeBase,
    publications: DocumentPublication[],
    purged: ReadonlySet<string>,
  ): Manifest {
    const docs = { ...(remoteManifest?.docs ?? {}) };
    for (const publication of publications) docs[publication.docId] = publication.entry;
    for (const docId of purged) delete docs[docId];
    const nodes = mergeTrees(base, local.nodes, remoteManifest?.nodes ?? []).filter(
      (node) => node.type !== 'file' || docs[node.id] !== undefined,
    );
    return {
      version: local.version,
      schemaVersion: local.schemaVersion,
      deviceId: remoteManifest?.deviceId ?? local.deviceId,
      nodes,
      expandedFolders: [...local.expandedFolders],
      docs,
      assets: { ...(remoteManifest?.assets ?? {}), ...local.assets },
    };
  }

  async function deleteRemoteFile(path: string, stillNamedBy: Manifest | null): Promise<void> {
    const named = Object.values(stillNamedBy?.docs ?? {}).some((entry) => entry.file === path);
    if (!named) await remote.delete(objectKey(vaultId(), path));
  }

  /** One round of a flush; false once there was nothing left to do. */
  async function flushRound(state: SyncState): Promise<boolean> {
    const manifest = requireManifest();
    await checkPlainFiles(state);
    const pendingDocs = new Set([...unpublishedDocuments(manifest)].filter((docId) => !remoteSyncConflicts.has(docId)));
    const deletes = deletesOf(state);
    const dirtyFiles = Object.keys(state.files).filter(
      (path) => state.files[path]!.dirty && !remoteSyncConflicts.has(path),
    );
    const treeMark = state.outbox.find((entry) => entry.kind === 'sync-manifest');
    if (pendingDocs.size === 0 && deletes.length === 0 && dirtyFiles.length === 0 && !treeMark) return false;

    const remoteManifest = await readRemoteManifest();
    if (!remoteManifest) {
      // An empty remote gets the whole vault, not only what changed since the last sync.
      for (const docId of Object.keys(manifest.docs)) pendingDocs.add(docId);
    }

    // Documents the remote moved on for are brought in line first; they are published in a later round.
    const toPublish: string[] = [];
    const toReconcile: string[] = [];
    for (const docId of pendingDocs) {
      const action = decide(docId, remoteManifest);
      if (action.kind === 'publish') toPublish.push(docId);
      else if (action.kind === 'adopt') adopt(docId, remoteManifest!.docs[docId]!);
      else if (action.kind === 'none') republish.delete(docId);
      else toReconcile.push(docId);
    }
    if (toReconcile.length > 0) {
      await reconcileDocuments(toReconcile, remoteManifest ?? emptyLike(manifest), new Set());
      return true;
    }

    const purged = new Set<string>();
    const fileDeletes: DeleteEntry[] = [];
    const settledDeletes: DeleteEntry[] = [];
    for (const entry of deletes) {
      if (!entry.docId) {
        fileDeletes.push(entry);
        continue;
      }
      if (manifest.docs[entry.docId]) {
        settledDeletes.push(entry);
        continue;
      }
      const remoteEntry = remoteManifest?.docs[entry.docId] ?? null;
      const decision = decidePurge(entry.purged ?? null, remoteEntry && remoteDocument(remoteEntry));
      if (decision === 'delete') {
        if (remoteEntry) purged.add(entry.docId);
        fileDeletes.push(entry);
      } else {
        if (decision === 'cancel') logger.warn('Remote changed a file after it was purged here; keeping it');
        settledDeletes.push(entry);
      }
    }

    let filesUploaded = false;
    for (const path of dirtyFiles) {
      setStatus(path, { state: 'syncing' });
      if (await publishPlainFile(state, path)) filesUploaded = true;
    }

    const { publications, failure } = await uploadDocuments(toPublish, remoteManifest);

    // A purged file goes before the manifest stops naming it, so a reader between the two finds the revision copy.
    for (const entry of fileDeletes) {
      if (entry.docId && purged.has(entry.docId)) await remote.delete(objectKey(vaultId(), entry.relativePath));
    }

    const publishing = publications.length > 0 || purged.size > 0 || treeMark !== undefined || filesUploaded;
    let readback: Manifest | null = remoteManifest;
    let allConfirmed = true;
    if (publishing) {
      const base = await treeBase();
      const roundStartedAt = Date.now();
      const next = buildRemoteManifest(remoteManifest, manifest, base, publications, purged);
      try {
        await putRemoteManifest(next, remoteManifest);
        // Another device's manifest may have replaced ours meanwhile: only what the bucket holds now counts.
        readback = await readRemoteManifest();
      } catch (error) {
        if (!(error instanceof RemoteStoreError && error.preconditionFailed)) throw error;
        // The service saw the remote change since it was read: nothing of this round was published.
        remoteCache = null;
        return true;
      }
      for (const publication of publications) {
        const held = readback?.docs[publication.docId];
        if (held?.revisionId !== publication.entry.revisionId || held.file !== publication.entry.file) {
          allConfirmed = false;
          continue;
        }
        confirmPublication(publication);
        if (publication.previousRemoteFile) await deleteRemoteFile(publication.previousRemoteFile, readback);
      }
      for (const docId of purged) if (readback?.docs[docId]) allConfirmed = false;
      if (allConfirmed && readback) {
        agreedTree = readback.nodes;
        state.lastPushedAt = roundStartedAt;
        if (!treeMark || treeMark.queuedAt <= roundStartedAt) state.treeAgreedAt = roundStartedAt;
        // A tree change made while this round ran moved the mark later: it stays.
        if (treeMark) state.outbox = state.outbox.filter((entry) => entry !== treeMark || treeMark.queuedAt > roundStartedAt);
      }
    }

    const done = new Set<DeleteEntry>(settledDeletes);
    for (const entry of fileDeletes) {
      if (entry.docId && purged.has(entry.docId)) {
        if (!readback?.docs[entry.docId]) done.add(entry);
      } else {
        await deleteRemoteFile(entry.relativePath, readback);
        done.add(entry);
      }
    }
    for (const entry of done) {
      remoteSyncStatus.delete(entry.relativePath);
    }
    state.outbox = state.outbox.filter((entry) => entry.kind !== 'delete' || !done.has(entry));
    await saveState();
    await recordNoted();
    if (failure) throw failure;
    return true;
  }

  function emptyLike(manifest: Manifest): Manifest {
    return { ...manifest, nodes: [], expandedFolders: [], docs: {}, assets: {} };
  }

  function confirmPublication(publication: DocumentPublication): void {
    const local = vault.manifest()?.docs[publication.docId];
    republish.delete(publication.docId);
    if (!local) return;
    local.syncBase = remoteStamp(publication.entry);
    local.lastSyncedRevision = publication.entry.revision;
    noteDocument(publication.docId);
    if (local.revisionId === publication.entry.revisionId) markSynced(local.file, local.revision);
  }

  async function runFlush(): Promise<void> {
    await queueChain;
    if (!canSync()) return;
    const session = generation;
    const state = await stateStore.load();
    try {
      let rounds = 0;
      while (await flushRound(state)) {
        rounds += 1;
        if (rounds >= MAX_FLUSH_ROUNDS) {
          // Another device keeps winning: try again after a pause.
          scheduleRetry('pending');
          return;
        }
      }
      retryCount = 0;
      clearRetry();
    } catch (error) {
      // Locked or switched away meanwhile: nothing of that session is kept.
      if (session !== generation) throw error;
      for (const [path, status] of remoteSyncStatus) {
        if (status.state === 'syncing' || status.state === 'pending') {
          setStatus(path, { state: 'error', lastError: messageOf(error) });
        }
      }
      await saveState();
      scheduleRetry('error');
      throw error;
    }
  }

  /** `undeferred`: a sync the user asked for, which typing does not hold back. */
  async function flushOutbox(undeferred = false): Promise<void> {
    if (flushing) {
      while (flushing) await sleep(FLUSH_WAIT_STEP_MS);
      return;
    }
    if (!options.isActive()) return;
    if (!undeferred && options.shouldDeferFlush()) {
      scheduleRetry('deferred');
      return;
    }
    if (options.isCriticalOperationActive()) {
      scheduleRetry('critical-operation');
      return;
    }
    const run = inTurn(runFlush);
    flushing = run;
    try {
      await run;
    } finally {
      flushing = null;
    }
  }

  function inTurn<T>(work: () => Promise<T>): Promise<T> {
    const run = syncTurn.then(async () => {
      await followRemoteTarget();
      return work();
    });
    syncTurn = run.then(
      () => {},
      () => {},
    );
    return run;
  }

  // --- pull ------------------------------------------------------------------------------------

  async function pullRemoteChanges(_reason = 'manual'): Promise<void> {
    if (!canSync()) return;
    await inTurn(pull);
  }

  async function pull(): Promise<void> {
    if (!canSync()) return;
    await queueChain;
    const state = await stateStore.load();
    const remoteManifest = await readRemoteManifest();
    const unchanged = remoteUnchanged;
    let failure: unknown = null;
    if (remoteManifest) {
      const local = requireManifest();
      const purging = new Set(deletesOf(state).flatMap((entry) => (entry.docId ? [entry.docId] : [])));
      const docIds = new Set([...Object.keys(local.docs), ...Object.keys(remoteManifest.docs)]);
      const skip = new Set([...purging].filter((docId) => !local.docs[docId]));
      try {
        await reconcileDocuments(docIds, remoteManifest, skip);
      } catch (error) {
        failure = error;
      }
      // A remote tree unchanged since it was agreed on has nothing to bring.
      const treeChanged = !(unchanged && agreedTree) || removedByPull.size > 0;
      if (treeChanged) {
        const base = await treeBase();
        // Read, merged and written back with no pause: a local tree change cannot fall in between.
        const agreedAt = Date.now();
        const manifest = requireManifest();
        const before = JSON.stringify([manifest.nodes, manifest.assets]);
        manifest.nodes = mergeTrees(base, manifest.nodes, remoteManifest.nodes, unpublishedDocuments(manifest)).filter(
          (node) =>
            node.type !== 'file' ||
            (!removedByPull.has(node.id) && (manifest.docs[node.id] !== undefined || !remoteManifest.docs[node.id])),
        );
        removedByPull.clear();
        manifest.assets = { ...remoteManifest.assets, ...manifest.assets };
        agreedTree = remoteManifest.nodes;
        // Without tree changes waiting here, the local tree is now the agreed one.
        if (!state.outbox.some((entry) => entry.kind === 'sync-manifest')) state.treeAgreedAt = agreedAt;
        if (before !== JSON.stringify([manifest.nodes, manifest.assets])) noted.tree = true;
      }
      state.lastPulledAt = Date.now();
      await recordNoted();
    } else {
      // Nothing remote yet (or the remote vault was removed): everything here goes up with the next flush.
      for (const [docId, entry] of Object.entries(requireManifest().docs)) {
        republish.add(docId);
        setStatus(entry.file, { state: 'pending' });
      }
      state.lastPulledAt = Date.now();
    }
    await checkPlainFiles(state);
    // Every upload of a plain file publishes the manifest again: an unchanged manifest means unchanged files.
    if (!unchanged) await pullPlainFiles(state);
    await saveState();
    if (failure) throw failure;
  }

  async function syncNow(reason = 'manual'): Promise<void> {
    await pullRemoteChanges(reason);
    await flushOutbox(UNDEFERRED_REASONS.has(reason));
    await pullRemoteChanges(reason);
  }

  // --- conflicts resolution --------------------------------------------------------------------

  async function resolveRemoteSyncConflict(docId: string, choice: string): Promise<void> {
    if (!vault.isUnlocked() || !vault.manifest() || !vault.vaultId()) throw new Error('Vault is locked');
    const conflict = remoteSyncConflicts.get(docId);
    if (!conflict) return;
    const remoteManifest = await readRemoteManifest();
    if (conflict.kind === 'file') {
      await resolveFileConflict(conflict, choice);
    } else if (choice === 'local') {
      await keepLocal(docId, conflict, remoteManifest);
    } else {
      await takeRemoteSide(docId, remoteManifest);
    }
    remoteSyncConflicts.delete(docId);
    scheduleDebouncedFlush();
  }

  /** The local text becomes a new revision on top of whatever the remote holds. */
  async function keepLocal(docId: string, conflict: SyncConflict, remoteManifest: Manifest | null): Promise<void> {
    const local = requireManifest().docs[docId];
    if (!local) throw new Error('Document not found in manifest');
    const remoteEntry = remoteManifest?.docs[docId] ?? null;
    const text = conflict.localContent;
    if (!remoteEntry) {
      // Deleted remotely: published again as a document of its own.
      await vault.runExclusive(docId, async () => {
        const current = requireManifest().docs[docId];
        if (current) delete current.syncBase;
      });
      noteDocument(docId);
      await recordNoted();
      setStatus(local.file, { state: 'pending' });
      return;
    }
    const written = await writeOnTopOfRemote(docId, local, remoteEntry, text);
    if (!written) throw new Error(DOCUMENT_CHANGED);
    const entry = requireManifest().docs[docId];
    if (!entry) throw new Error('Document not found in manifest after rebase');
    setStatus(entry.file, { state: 'pending' });
  }

  async function takeRemoteSide(docId: string, remoteManifest: Manifest | null): Promise<void> {
    const local = requireManifest().docs[docId] ?? null;
    const remoteEntry = remoteManifest?.docs[docId] ?? null;
    if (remoteEntry) {
      if (!(await takeRemote(docId, local?.revisionId ?? null, remoteEntry))) throw new Error(DOCUMENT_CHANGED);
    } else if (local) {
      if (!(await removeLocal(docId, local.revisionId))) throw new Error(DOCUMENT_CHANGED);
      requireManifest().nodes = requireManifest().nodes.filter((node) => node.id !== docId);
      noted.tree = true;
    }
    await recordNoted();
  }

  async function resolveFileConflict(conflict: SyncConflict, choice: string): Promise<void> {
    const state = await stateStore.load();
    const path = conflict.relativePath;
    const fetched = await remoteText(path, undefined);
    const remoteFile = fetched === 'unchanged' ? null : fetched;
    const file = state.files[path] ?? { baseContentHash: '', localContentHash: '', dirty: false, lastSyncedAt: 0 };
    const { remoteEtag: _agreed, ...rest } = file;
    const etag = remoteFile?.etag ? { remoteEtag: remoteFile.etag } : {};
    if (choice === 'local') {
      // Agreed on what the remote holds now, so the local file may replace it.
      const localText = await vault.files().readText(path);
      state.files[path] = { ...rest, ...etag, baseContentHash: remoteFile?.hash ?? '', localContentHash: await contentHash(localText), dirty: true };
      setStatus(path, { state: 'pending' });
    } else if (remoteFile) {
      const files = vault.files();
      const parent = parentDirOf(path);
      if (parent) await files.mkdir(parent);
      vault.markLocalWrite(path);
      await files.writeText(path, remoteFile.text);
      state.files[path] = { ...etag, baseContentHash: remoteFile.hash, localContentHash: remoteFile.hash, dirty: false, lastSyncedAt: Date.now() };
      markSynced(path);
    }
    await saveState();
  }

  // --- whole vault -----------------------------------------------------------------------------

  function requireOpenVault(): Manifest {
    if (!vault.isUnlocked() || !vault.manifest() || !vault.vaultId()) throw new Error('Vault is locked');
    return vault.manifest()!;
  }

  /**
   * Runs host batches of `items` in slices, reporting progress after each;
   * gives the outcome of every item, in order.
   */
  async function transferInSlices(
    items: VaultFileTransfer[],
    transfer: (slice: VaultFileTransfer[]) => Promise<TransferOutcome[]>,
    progress: (done: number, path: string) => void,
    doneBefore: number,
  ): Promise<TransferOutcome[]> {
    const outcomes: TransferOutcome[] = [];
    for (let start = 0; start < items.length; start += TRANSFER_SLICE) {
      const slice = items.slice(start, start + TRANSFER_SLICE);
      progress(doneBefore + start, slice[0]!.relativePath);
      outcomes.push(...(await transfer(slice)));
    }
    return outcomes;
  }

  /** The remote manifest for a whole-vault transfer: one that cannot be opened is treated as none. */
  async function readRemoteManifestForOverwrite(): Promise<Manifest | null> {
    try {
      return await readRemoteManifest();
    } catch (error) {
      if (error instanceof RemoteStoreError) throw error;
      logger.warn('Remote manifest cannot be opened; uploading over it', error);
      return null;
    }
  }

  /**
   * "Local overwrites cloud": every local file goes up, and the manifest
   * published names each local revision as descending from whatever the
   * remote held, so other devices take it. A file that fails keeps the
   * remote's entry; the result is then reported as partial.
   */
  function uploadAllToS3(onProgress: (progress: TransferProgress) => void = () => {}): Promise<TransferReport> {
    requireOpenVault();
    return inTurn(async () => {
      await queueChain;
      const id = vaultId();
      const manifest = requireManifest();
      const files = vault.files();
      const state = await stateStore.load();
      const remoteManifest = await readRemoteManifestForOverwrite();

      const plainPaths: string[] = [];
      for (const path of [VAULT_CONFIG_FILE, ...PULLED_WORKSPACE_FILES]) if (await files.exists(path)) plainPaths.push(path);
      const docs = Object.entries(manifest.docs).map(([docId, entry]) => ({ docId, entry: structuredClone(entry) }));
      const assetPaths = Object.values(manifest.assets).map((asset) => asset.file).filter((file) => typeof file === 'string' && file);
      const copies = docs
        .filter(({ entry }) => hasLocalChanges(entry))
        .map(({ docId, entry }) => ({ key: versionObjectKey(id, docId, entry.revisionId), relativePath: entry.file }));
      const items = [
        ...plainPaths.map((path) => ({ key: objectKey(id, path), relativePath: path })),
        ...docs.map(({ entry }) => ({ key: objectKey(id, entry.file), relativePath: entry.file })),
        ...assetPaths.map((path) => ({ key: objectKey(id, path), relativePath: path })),
      ];
      const total = copies.length + items.length + 1;
      const progress = (current: number, path: string) => onProgress({ phase: 'uploading', current, total, path });
      // Copies before the files: a manifest naming a revision finds its copy in the bucket.
      const copyOutcomes = await transferInSlices(copies, remote.uploadVaultFiles, progress, 0);
      const itemOutcomes = await transferInSlices(items, remote.uploadVaultFiles, progress, copies.length);
      const failedPaths = new Set([...copyOutcomes, ...itemOutcomes].filter((o) => o.error).map((o) => o.relativePath));

      const deviceId = options.deviceId();
      const publishedDocs: Record<string, DocumentEntry> = {};
      for (const { docId, entry } of docs) {
        const remoteEntry = remoteManifest?.docs[docId];
        if (failedPaths.has(entry.file)) {
          if (remoteEntry) publishedDocs[docId] = remoteEntry;
          continue;
        }
        const stamp = overwriteStamp(entry.revisionId, agreedBase(entry), remoteEntry ? remoteStamp(remoteEntry) : null, deviceId);
        publishedDocs[docId] = publishedEntry(entry, stamp);
      }
      const next: Manifest = {
        ...structuredClone(manifest),
        deviceId: remoteManifest?.deviceId ?? manifest.deviceId,
        nodes: manifest.nodes.filter((node) => node.type !== 'file' || publishedDocs[node.id] !== undefined),
        docs: publishedDocs,
      };
      onProgress({ phase: 'finalizing', current: total - 1, total, path: MANIFEST_FILE });
      const publishedAt = Date.now();
      await putRemoteManifest(next, null, {});

      for (const { docId, entry } of docs) {
        const published = publishedDocs[docId];
        if (!published || failedPaths.has(entry.file)) continue;
        confirmPublication({ docId, entry: published, previousRemoteFile: null });
      }
      for (const path of plainPaths) {
        if (failedPaths.has(path)) continue;
        const hash = await contentHash(await files.readText(path));
        state.files[path] = { baseContentHash: hash, localContentHash: hash, dirty: false, lastSyncedAt: publishedAt };
        markSynced(path);
      }
      agreedTree = next.nodes;
      state.lastPushedAt = publishedAt;
      state.treeAgreedAt = publishedAt;
      state.outbox = state.outbox.filter((entry) => entry.kind !== 'sync-manifest');
      await saveState();
      await recordNoted();
      onProgress({ phase: 'finalizing', current: total, total, path: MANIFEST_FILE });
      return reportOf(total, [...copyOutcomes, ...itemOutcomes], 'Uploaded');
    });
  }

  function reportOf(total: number, outcomes: TransferOutcome[], done: 'Uploaded' | 'Downloaded'): TransferReport {
    const failed = outcomes
      .filter((outcome) => outcome.error)
      .map((outcome) => ({ path: outcome.relativePath, error: outcome.error!.message }));
    const report = { total, transferred: total - failed.length, failed };
    if (failed.length > 0) throw new PartialTransferError(report, done);
    return report;
  }

  function isAssetPath(path: unknown): path is string {
    return typeof path === 'string' && /^assets\/[^\\]+$/.test(path) && !path.split('/').includes('..');
  }

  /**
   * "Cloud overwrites local": every file the remote manifest names is
   * downloaded next to its place first, then moved in; local documents the
   * remote lacks go. A file that fails keeps its local version, and the
   * result is reported as partial. Revision copies stay in the bucket.
   */
  function downloadAllFromS3(onProgress: (progress: TransferProgress) => void = () => {}): Promise<TransferReport> {
    requireOpenVault();
    return inTurn(async () => {
      await queueChain;
      const id = vaultId();
      const files = vault.files();
      const state = await stateStore.load();
      const remoteManifest = await readRemoteManifest();
      if (!remoteManifest) throw new Error('Remote vault files not found');

      const docs = Object.entries(remoteManifest.docs).filter(
        ([docId, entry]) => isSafeDocumentId(docId) && (entry.file === docFilePath(docId) || entry.file === trashFilePath(docId)),
      );
      const assetPaths = Object.values(remoteManifest.assets).map((asset) => asset.file).filter(isAssetPath);
      const plainPaths = [VAULT_CONFIG_FILE, ...PULLED_WORKSPACE_FILES];
      const staged = new Map<string, string>();
      const stage = (path: string) => {
        const at = stagingPath(path);
        staged.set(path, at);
        return at;
      };
      for (const dir of new Set([...docs.map(([, entry]) => entry.file), ...assetPaths, ...plainPaths].map(parentDirOf))) {
        if (dir) await files.mkdir(dir);
      }
      const docItems = docs.map(([docId, entry]) => ({
        key: versionObjectKey(id, docId, entry.revisionId),
        relativePath: stage(entry.file),
      }));
      const otherPaths = [...plainPaths, ...assetPaths];
      const otherItems = otherPaths.map((path) => ({ key: objectKey(id, path), relativePath: stage(path) }));
      const total = docItems.length + otherItems.length;
      const progress = (current: number, path: string) => onProgress({ phase: 'downloading', current, total, path });
      const docOutcomes = await transferInSlices(docItems, remote.downloadVaultFiles, progress, 0);
      // A revision published without a copy comes from its file.
      const uncopied = docs.filter((_, i) => docOutcomes[i]!.missing);
      const fallback = await remote.downloadVaultFiles(
        uncopied.map(([, entry]) => ({ key: objectKey(id, entry.file), relativePath: staged.get(entry.file)! })),
      );
      const otherOutcomes = await transferInSlices(otherItems, remote.downloadVaultFiles, progress, docItems.length);
      progress(total, '');

      const failedDocs = new Set<string>();
      const outcomes: TransferOutcome[] = [];
      docs.forEach(([docId, entry], i) => {
        const fromFile = uncopied.findIndex(([other]) => other === docId);
        const outcome = fromFile === -1 ? docOutcomes[i]! : fallback[fromFile]!;
        if (outcome.error) failedDocs.add(docId);
        outcomes.push({ ...outcome, relativePath: entry.file });
      });
      // A plain file or asset the remote does not have is not a failure.
      otherOutcomes.forEach((outcome, i) => {
        if (!outcome.missing) outcomes.push({ ...outcome, relativePath: otherPaths[i]! });
      });

      const manifest = requireManifest();
      const kept = new Set<string>();
      for (const [docId, entry] of docs) {
        if (failedDocs.has(docId)) {
          if (manifest.docs[docId]) kept.add(docId);
          continue;
        }
        await vault.runExclusive(docId, async () => {
          const current = requireManifest().docs[docId];
          vault.markLocalWrite(entry.file);
          await files.rename(staged.get(entry.file)!, entry.file);
          if (current && current.file !== entry.file) {
            vault.markLocalWrite(current.file);
            await files.delete(current.file).catch(() => {});
          }
          requireManifest().docs[docId] = takenEntry(entry);
          vault.dropDocumentKey(docId);
          noteDocument(docId);
        });
      }
      for (const [docId, entry] of Object.entries(manifest.docs)) {
        if (!remoteManifest.docs[docId] && !kept.has(docId)) await removeLocal(docId, entry.revisionId);
      }
      for (const [i, path] of otherPaths.entries()) {
        const at = staged.get(path)!;
        if (otherOutcomes[i]!.error) continue;
        vault.markLocalWrite(path);
        await files.rename(at, path);
        if (plainPaths.includes(path)) {
          const hash = await contentHash(await files.readText(path));
          state.files[path] = { baseContentHash: hash, localContentHash: hash, dirty: false, lastSyncedAt: Date.now() };
          markSynced(path);
        }
      }
      for (const at of staged.values()) await files.delete(at).catch(() => {});

      const now = Date.now();
      manifest.nodes = mergeTrees({ kind: 'agreed', nodes: manifest.nodes }, manifest.nodes, remoteManifest.nodes, kept).filter(
        (node) => node.type !== 'file' || manifest.docs[node.id] !== undefined,
      );
      manifest.assets = structuredClone(remoteManifest.assets);
      noted.tree = true;
      removedByPull.clear();
      agreedTree = remoteManifest.nodes;
      republish.clear();
      remoteSyncConflicts.clear();
      state.lastPulledAt = now;
      state.treeAgreedAt = now;
      state.outbox = [];
      await saveState();
      await recordNoted();
      await vault.refreshVaultConfig();
      return reportOf(total, outcomes, 'Downloaded');
    });
  }

  // --- one file --------------------------------------------------------------------------------

  /** Publishes one document now, with the same checks as a flush. */
  async function uploadDocToS3(docId: string): Promise<void> {
    const manifest = requireOpenVault();
    if (!manifest.docs[docId]) throw new Error('Document not found in manifest');
    republish.add(docId);
    await inTurn(runFlush);
  }

  /** Brings one document in line with the remote now: taken, merged or recorded as a conflict. */
  async function downloadDocFromS3(docId: string): Promise<void> {
    requireOpenVault();
    await inTurn(async () => {
      const remoteManifest = await readRemoteManifest();
      if (!remoteManifest?.docs[docId]) throw new Error(`Remote document not found: ${docId}`);
      await reconcileDocuments([docId], remoteManifest, new Set());
      await recordNoted();
    });
  }

  /** One vault file from the remote now; a plain file with changes not yet uploaded becomes a conflict instead. */
  async function downloadVaultFileFromS3(relativePath: string): Promise<void> {
    const docId = documentIdOfPath(relativePath);
    if (docId) return downloadDocFromS3(docId);
    requireOpenVault();
    await inTurn(async () => {
      const state = await stateStore.load();
      const known = state.files[relativePath];
      const fetched = await remoteText(relativePath, undefined);
      if (!fetched || fetched === 'unchanged') throw new Error(`Remote file not found: ${relativePath}`);
      const files = vault.files();
      const localText = (await files.exists(relativePath)) ? await files.readText(relativePath) : null;
      const localHash = localText === null ? null : await contentHash(localText);
      if (known?.dirty && localHash !== fetched.hash) {
        recordFileConflict(relativePath, localText ?? '', fetched.text);
        return;
      }
      const parent = parentDirOf(relativePath);
      if (parent) await files.mkdir(parent);
      vault.markLocalWrite(relativePath);
      await files.writeText(relativePath, fetched.text);
      state.files[relativePath] = {
        baseContentHash: fetched.hash,
        localContentHash: fetched.hash,
        dirty: false,
        lastSyncedAt: Date.now(),
        ...(fetched.etag ? { remoteEtag: fetched.etag } : {}),
      };
      markSynced(relativePath);
      await saveState();
      if (relativePath === VAULT_CONFIG_FILE) await vault.refreshVaultConfig();
    });
  }

  /** Uploads one plain vault file now, with the same check of the remote copy as a flush. */
  async function uploadToS3Now(relativePath: string): Promise<void> {
    requireOpenVault();
    if (documentIdOfPath(relativePath)) throw new Error('Documents are uploaded with uploadDocToS3');
    const text = await vault.files().readText(relativePath);
    await enqueueUpload({ relativePath, contentHash: await contentHash(text), flush: 'debounced' });
    await inTurn(runFlush);
  }

  /** The object as the bucket has it; null when there is no such key. */
  async function downloadS3Object(key: string): Promise<RemoteObject | null> {
    const object = await remote.get(key);
    return object === 'unchanged' ? null : object;
  }

  // --- revision history ------------------------------------------------------------------------

  const history = createRevisionHistory({
    remote,
    vaultId,
    openManifest: requireOpenVault,
    readRemoteManifest,
    openDocument,
    deviceId: options.deviceId,
    writeRevision: (docId, content) => vault.writeDocumentContent(docId, titleOf(docId), content, { queueRemote: true }),
    inTurn,
    lastPrunedAt: async () => (await stateStore.load()).lastPrunedAt,
    setLastPrunedAt: async (at) => {
      (await stateStore.load()).lastPrunedAt = at;
      await saveState();
    },
    canSync,
  });

  // --- reset -----------------------------------------------------------------------------------

  function resetRemoteSyncState(): void {
    generation += 1;
    retryCount = 0;
    clearRetry();
    if (debounceTimer) clearTimeout(debounceTimer);
    debounceTimer = null;
    stateStore.reset();
    adoptedState = null;
    knownTarget = null;
    remoteCache = null;
    remoteUnchanged = false;
    conditionalWrites = true;
    queueChain = Promise.resolve();
    agreedTree = null;
    republish.clear();
    removedByPull.clear();
    noted.documents.clear();
    noted.removed.clear();
    noted.tree = false;
    plainFilesChecked = false;
    remoteSyncStatus.clear();
    remoteSyncConflicts.clear();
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
    readRemoteManifest,
    ...history,
    recordRemoteConflict,
    resolveRemoteSyncConflict,
    resetRemoteSyncState,
    remoteSyncStatus,
    remoteSyncConflicts,
  };
}

export type SyncEngine = ReturnType<typeof createSyncEngine>;
export type { DocumentRevision, PruneReport } from './revisionHistory';
export type { SyncStamp };
