// When the vault is synchronised, and how the document being typed is kept
// safe while it happens: syncs at unlock, on window focus, after the editor
// went quiet, on changes the watcher reports and on the user's buttons; local
// conflicts when the file on disk and the editor disagree. The store wraps
// this with the real stores; tests drive it with their own.
import { computed, reactive, ref } from 'vue';
import type { Logger } from '../runtime/logger';
import { MANIFEST_FILE } from '../vault/layout/paths';
import type { VaultChange } from './vaultChanges';
import {
  conflictCopyName,
  EDITOR_QUIET_MS,
  isEditorActive,
  isFocusPullDue,
  LOCAL_ACTION_WINDOW_MS,
  LOCAL_WRITE_WINDOW_MS,
  MINIMUM_FEEDBACK_MS,
  SUCCESS_DISPLAY_MS,
  UNDEFERRED_REASONS,
  writeSyncConfig,
  type EditorActivity,
  type SyncConfig,
  type SyncReason,
} from './syncRules';

export interface LocalConflict {
  fileId: string;
  /** The document's name. */
  filePath: string;
  /** What the editor holds. */
  localContent: string;
  /** What the file on disk holds. */
  remoteContent: string;
  timestamp: number;
}

export interface SyncDocument {
  id: string;
  name: string;
  parentId?: string;
  /** Loaded content: what the editor shows; undefined when not loaded. */
  content?: string;
}

export type EditorSaver = () => Promise<unknown>;

/** What the controller needs of the vault, the files and the workspace. */
export interface SyncControllerDeps {
  config: SyncConfig;
  logger: Logger;
  now(): number;
  isUnlocked(): boolean;
  isCloudActive(): boolean;
  isCriticalOperationActive(): boolean;
  openFileId(): string | null;
  getDocument(id: string): SyncDocument | undefined;
  /** The document's stored text. */
  readStored(id: string): Promise<string>;
  /** Saves a document's text through the files store. */
  saveDocument(id: string, content: string): Promise<void>;
  createDocument(name: string, parentId: string | undefined): Promise<string>;
  /** Reloads the file tree and makes the open document current again (its content read anew). */
  refreshKeepingCurrent(): Promise<void>;
  loadManifest(): Promise<void>;
  reloadWorkspace(): Promise<void>;
  syncNow(reason: SyncReason): Promise<void>;
  deferRemoteFlush(ms: number): void;
  wasRecentlyWrittenLocally(path: string, windowMs: number): boolean;
}

function messageOf(error: unknown): string {
  return error instanceof Error && error.message ? error.message : 'Sync failed';
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export function createSyncController(deps: SyncControllerDeps) {
  const { logger } = deps;
  const config = reactive<SyncConfig>({ ...deps.config });
  const isSyncing = ref(false);
  const showSuccess = ref(false);
  const syncError = ref<string | null>(null);
  const conflicts = reactive(new Map<string, LocalConflict>());
  const lockedFiles = reactive(new Set<string>());
  const activity = reactive<EditorActivity>({ activeFileId: null, lastActivityAt: 0, pendingRemoteSync: false });
  let lastLocalActionAt = 0;
  let lastFocusPullAt = 0;
  let idleTimer: ReturnType<typeof setTimeout> | null = null;
  let successTimer: ReturnType<typeof setTimeout> | null = null;
  let editorSaver: EditorSaver | null = null;

  function setConfig(change: Partial<SyncConfig>): void {
    Object.assign(config, change);
    writeSyncConfig(config);
  }

  // --- editor activity -----------------------------------------------------------------------

  function editorActive(): boolean {
    return isEditorActive(activity, deps.openFileId(), deps.now());
  }

  /** Uploads wait while the user types; the idle timer syncs once typing stopped. */
  function markPendingRemoteSync(): void {
    activity.pendingRemoteSync = true;
    deps.deferRemoteFlush(EDITOR_QUIET_MS);
    if (idleTimer) clearTimeout(idleTimer);
    idleTimer = setTimeout(() => {
      idleTimer = null;
      activity.pendingRemoteSync = false;
      syncAfterSavingCurrentEditor('editor-idle', { force: true }).catch((error: unknown) =>
        logger.error('Idle editor sync failed', error),
      );
    }, EDITOR_QUIET_MS);
  }

  function markEditorActivity(fileId: string | null = deps.openFileId()): void {
    activity.activeFileId = fileId;
    activity.lastActivityAt = deps.now();
    markPendingRemoteSync();
  }

  function registerCurrentEditorSaver(saver: EditorSaver): () => void {
    editorSaver = saver;
    return () => {
      if (editorSaver === saver) editorSaver = null;
    };
  }

  const isCurrentEditorRemoteSyncDeferred = computed(
    () => activity.pendingRemoteSync && activity.activeFileId !== null && activity.activeFileId === deps.openFileId(),
  );

  async function saveEditor(): Promise<void> {
    if (editorSaver) await editorSaver();
  }

  function noteLocalAction(): void {
    lastLocalActionAt = deps.now();
  }

  // --- local conflicts -----------------------------------------------------------------------

  function isFileLocked(fileId: string): boolean {
    return lockedFiles.has(fileId);
  }

  function recordConflict(document: SyncDocument, localContent: string, remoteContent: string): void {
    lockedFiles.add(document.id);
    conflicts.set(document.id, {
      fileId: document.id,
      filePath: document.name,
      localContent,
      remoteContent,
      timestamp: deps.now(),
    });
  }

  async function checkConflict(document: SyncDocument, force = false): Promise<void> {
    if (!config.autoSync && !force) return;
    try {
      const stored = await deps.readStored(document.id);
      const shown = deps.getDocument(document.id)?.content ?? '';
      if (stored === shown) {
        logger.info('Content is identical, ignoring');
        return;
      }
      logger.warn(`Conflict detected in document ${document.id}`);
      recordConflict(document, shown, stored);
    } catch (error) {
      logger.error('Failed to handle conflict', error);
    }
  }

  function dropConflict(fileId: string): LocalConflict | undefined {
    const conflict = conflicts.get(fileId);
    conflicts.delete(fileId);
    lockedFiles.delete(fileId);
    return conflict;
  }

  async function resolveConflict(fileId: string, choice: 'remote' | 'local' | 'manual', manualText?: string): Promise<void> {
    const conflict = dropConflict(fileId);
    if (!conflict) return;
    try {
      if (choice === 'remote') {
        if (fileId === deps.openFileId()) await deps.refreshKeepingCurrent();
      } else {
        await deps.saveDocument(fileId, choice === 'manual' ? (manualText ?? '') : conflict.localContent);
        // Whatever was typed after the conflict showed is newer still.
        if (fileId === deps.openFileId()) await saveEditor();
      }
    } catch (error) {
      logger.error('Failed to resolve conflict', error);
    } finally {
      noteLocalAction();
    }
  }

  function ignoreConflict(fileId: string): Promise<void> {
    return resolveConflict(fileId, 'local');
  }

  /** Keeps the editor's version and saves the disk's as a new document beside it. */
  async function saveConflictCopy(fileId: string): Promise<void> {
    const conflict = conflicts.get(fileId);
    const document = deps.getDocument(fileId);
    if (!conflict || !document) return;
    const copyId = await deps.createDocument(conflictCopyName(document.name, new Date(deps.now())), document.parentId);
    await deps.saveDocument(copyId, conflict.remoteContent);
    dropConflict(fileId);
    noteLocalAction();
  }

  // --- runs ---------------------------------------------------------------------------------

  function busy(): boolean {
    return isSyncing.value || deps.isCriticalOperationActive();
  }

  async function syncAfterSavingCurrentEditor(reason: SyncReason = 'manual', options: { force?: boolean } = {}): Promise<void> {
    if (busy()) return;
    if (!options.force && !UNDEFERRED_REASONS.has(reason) && editorActive()) {
      markPendingRemoteSync();
      return;
    }
    isSyncing.value = true;
    syncError.value = null;
    try {
      await saveEditor();
      if (deps.isCloudActive()) await deps.syncNow(reason);
      else await deps.loadManifest();
      await deps.refreshKeepingCurrent();
      await deps.reloadWorkspace();
    } catch (error) {
      logger.error('Sync after saving current editor failed', error);
      syncError.value = messageOf(error);
      throw error;
    } finally {
      isSyncing.value = false;
    }
  }

  function flashSuccess(): void {
    showSuccess.value = true;
    if (successTimer) clearTimeout(successTimer);
    successTimer = setTimeout(() => {
      successTimer = null;
      showSuccess.value = false;
    }, SUCCESS_DISPLAY_MS);
  }

  async function waitForFeedback(startedAt: number, minimumMs: number): Promise<void> {
    const left = minimumMs - (deps.now() - startedAt);
    if (left > 0) await sleep(left);
  }

  async function syncAll(options: { reason?: SyncReason; minimumFeedbackMs?: number } = {}): Promise<void> {
    if (busy()) return;
    const startedAt = deps.now();
    isSyncing.value = true;
    syncError.value = null;
    showSuccess.value = false;
    logger.info('Starting full sync');
    try {
      await saveEditor();
      const openId = deps.openFileId();
      const editorText = openId ? (deps.getDocument(openId)?.content ?? '') : '';
      let locallyDirty = false;
      if (openId) {
        try {
          locallyDirty = (await deps.readStored(openId)) !== editorText;
        } catch (error) {
          logger.error('Failed to read current disk content before full sync', error);
        }
      }
      if (deps.isCloudActive()) {
        await deps.syncNow(options.reason ?? 'manual');
        await deps.reloadWorkspace();
      } else {
        await deps.loadManifest();
      }
      await deps.refreshKeepingCurrent();
      const open = openId ? deps.getDocument(openId) : undefined;
      if (open) {
        const newText = open.content ?? (await deps.readStored(open.id));
        if (newText !== editorText && locallyDirty) recordConflict(open, editorText, newText);
        if (!conflicts.has(open.id)) await checkConflict(open, true);
      }
      logger.info(`Full sync took ${deps.now() - startedAt}ms`);
      await waitForFeedback(startedAt, options.minimumFeedbackMs ?? MINIMUM_FEEDBACK_MS);
      flashSuccess();
      logger.info('Full sync complete');
    } catch (error) {
      logger.error('Full sync failed', error);
      syncError.value = messageOf(error);
    } finally {
      isSyncing.value = false;
    }
  }

  async function syncCurrentFile(): Promise<void> {
    const openId = deps.openFileId();
    if (!openId || busy()) return;
    const startedAt = deps.now();
    isSyncing.value = true;
    syncError.value = null;
    logger.info('Syncing current file');
    try {
      await saveEditor();
      const editorText = deps.getDocument(openId)?.content ?? '';
      let unsaved = false;
      try {
        unsaved = (await deps.readStored(openId)) !== editorText;
      } catch (error) {
        logger.error('Failed to read disk content before pull', error);
      }
      const document = deps.getDocument(openId);
      if (deps.isCloudActive()) {
        logger.info('S3 enabled, syncing latest version from cloud');
        await deps.syncNow('current-file');
        await deps.refreshKeepingCurrent();
        const after = deps.getDocument(openId);
        if (!after) throw new Error('Current file no longer exists after remote sync');
        const stored = await deps.readStored(openId).catch(() => '');
        if (stored !== editorText && unsaved) recordConflict(after, editorText, stored);
      } else if (document) {
        await checkConflict(document, true);
      }
      await waitForFeedback(startedAt, MINIMUM_FEEDBACK_MS);
      flashSuccess();
    } catch (error) {
      logger.error('Sync current file failed', error);
      syncError.value = messageOf(error);
    } finally {
      isSyncing.value = false;
    }
  }

  async function refreshLocalVaultFromDisk(): Promise<void> {
    if (!deps.isUnlocked()) return;
    await deps.loadManifest();
    await deps.refreshKeepingCurrent();
    await deps.reloadWorkspace();
  }

  /** After a successful unlock; gives whether cloud sync runs. */
  function syncOnUnlock(): boolean {
    if (!config.enabled || !config.autoSync) return false;
    const cloud = deps.isCloudActive();
    void (async () => {
      try {
        await refreshLocalVaultFromDisk();
      } catch (error) {
        logger.warn('Background local unlock refresh failed', error);
        return;
      }
      if (!cloud) return;
      await syncAll({ reason: 'unlock', minimumFeedbackMs: 0 }).catch((error: unknown) =>
        logger.warn('Background unlock sync failed', error),
      );
    })();
    return cloud;
  }

  // --- triggers -------------------------------------------------------------------------------

  async function onManifestChanged(): Promise<void> {
    logger.info('Manifest changed, pulling remote changes');
    try {
      if (deps.isCloudActive()) await syncAfterSavingCurrentEditor('watcher');
      else {
        await deps.loadManifest();
        await deps.refreshKeepingCurrent();
      }
    } catch (error) {
      logger.error('Failed to reload manifest', error);
    }
  }

  async function onDocumentChanged(docId: string): Promise<void> {
    const document = deps.getDocument(docId);
    if (!document) return;
    if (docId === deps.openFileId()) {
      if (editorActive()) {
        markPendingRemoteSync();
        return;
      }
      await checkConflict(document);
      return;
    }
    if (document.content === undefined) return;
    logger.info('Background file updated, reloading content');
    try {
      await deps.refreshKeepingCurrent();
    } catch (error) {
      logger.error('Failed to read background update', error);
    }
  }

  /** A report of the vault watcher. Changes this page made itself, or any while the vault is closed or busy, are not news. */
  async function handleVaultChange(change: VaultChange): Promise<void> {
    if (!config.enabled || !deps.isUnlocked() || deps.isCriticalOperationActive()) return;
    if (change.kind === 'rescan') return onManifestChanged();
    const path = change.kind === 'manifest' ? MANIFEST_FILE : change.path;
    if (deps.wasRecentlyWrittenLocally(path, LOCAL_WRITE_WINDOW_MS)) return;
    if (deps.now() - lastLocalActionAt < LOCAL_ACTION_WINDOW_MS) return;
    logger.info(`Detected external change: ${change.type} of ${change.kind === 'other' ? 'a vault file' : `the ${change.kind}`}`);
    if (change.kind === 'manifest') return onManifestChanged();
    if (change.kind === 'document' && change.type === 'change') return onDocumentChanged(change.docId);
  }

  function onWindowFocus(): void {
    if (!config.enabled || !config.autoSync || !deps.isCloudActive() || !deps.isUnlocked()) return;
    const now = deps.now();
    if (!isFocusPullDue(lastFocusPullAt, now)) return;
    lastFocusPullAt = now;
    syncAfterSavingCurrentEditor('focus').catch((error: unknown) => logger.warn('Foreground pull failed', error));
  }

  /** Stops the timers and forgets what waited for them. */
  function stop(): void {
    if (idleTimer) clearTimeout(idleTimer);
    if (successTimer) clearTimeout(successTimer);
    idleTimer = null;
    successTimer = null;
    activity.pendingRemoteSync = false;
  }

  return {
    config,
    setConfig,
    conflicts,
    isSyncing,
    showSuccess,
    syncError,
    activity,
    isFileLocked,
    markEditorActivity,
    registerCurrentEditorSaver,
    isCurrentEditorRemoteSyncDeferred,
    refreshLocalVaultFromDisk,
    syncAfterSavingCurrentEditor,
    syncOnUnlock,
    syncAll,
    syncCurrentFile,
    resolveConflict,
    ignoreConflict,
    saveConflictCopy,
    handleVaultChange,
    onWindowFocus,
    noteLocalAction,
    saveEditor,
    stop,
  };
}

export type SyncController = ReturnType<typeof createSyncController>;
