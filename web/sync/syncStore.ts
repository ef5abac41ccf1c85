// The sync store: the scheduling rules of the sync controller over the vault,
// files, workspace and settings stores, fed by the vault watcher (this store
// holds the page's one subscription), window focus and the files store's
// own actions.
import { defineStore } from 'pinia';
import { useTelemetryStore } from '../telemetry/telemetryStore';
import { reactive } from 'vue';
import { createLogger } from '../runtime/logger';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { useFilesStore } from '../files/filesStore';
import { criticalOperations } from '../vault/critical/criticalOperation';
import { useVaultStore } from '../vault/vaultStore';
import { VAULT_CONFIG_FILE } from '../vault/layout/paths';
import { useWorkspaceStore } from '../workspace/workspaceStore';
import { useSettingsStore } from './settingsStore';
import { createSyncController, type SyncDocument } from './syncController';
import { PartialTransferError, type TransferProgress, type TransferReport } from './syncEngine';
import { LOCAL_FILE_ACTIONS, readSyncConfig, transferPercent } from './syncRules';
import { watchVaultChanges } from './vaultChanges';

const logger = createLogger('SyncStore');

export type WholeVaultDirection = 'upload' | 'download';

export type WholeVaultOutcome =
  | { kind: 'done' }
  /** Some files did not go through; the report names them. */
  | { kind: 'partial'; report: TransferReport }
  | { kind: 'failed'; message: string }
  /** Another critical operation runs. */
  | { kind: 'refused' };

export interface WholeVaultTexts {
  /** The operation's title, shown by the guard's overlay. */
  reason: string;
  preparing: string;
}

export const useSyncStore = defineStore('sync', () => {
  const vault = useVaultStore();
  const files = useFilesStore();
  const workspace = useWorkspaceStore();
  const settings = useSettingsStore();

  /** Cloud sync as this store sees it: a vault configuration and object storage with sync switched on. */
  function isCloudActive(): boolean {
    const profile = settings.s3Config;
    return !!vault.vaultConfig && profile.enabled && profile.syncEnabled;
  }

  function openFileId(): string | null {
    const current = files.currentFile;
    return current?.type === 'file' ? current.id : null;
  }

  function getDocument(id: string): SyncDocument | undefined {
    const node = files.getNodeById(id);
    if (!node || node.type !== 'file') return undefined;
    return { id: node.id, name: node.name, content: node.content, ...(node.parentId ? { parentId: node.parentId } : {}) };
  }

  async function refreshKeepingCurrent(): Promise<void> {
    await files.refreshFiles();
    // The document open once the tree is read again, one the user chose meanwhile
    // included: the new tree's node of it still needs its content.
    await files.setCurrentFile(files.currentFile);
  }

  const controller = createSyncController({
    config: readSyncConfig(),
    logger,
    now: () => Date.now(),
    isUnlocked: () => vault.isUnlocked,
    isCloudActive,
    isCriticalOperationActive: () => criticalOperations.isActive.value,
    openFileId,
    getDocument,
    readStored: (id) => vault.readDocumentContent(id),
    saveDocument: (id, content) => files.updateFileContent(id, content),
    createDocument: async (name, parentId) => (await files.createFile(name, parentId)).id,
    refreshKeepingCurrent,
    loadManifest: () => vault.loadManifest(),
    reloadWorkspace: () => workspace.reloadFromDisk(),
    syncNow: async (reason) => {
      await vault.syncNow(reason);
      // Old revision copies go at most once a day, after a sync, without holding it up.
      vault.pruneRevisionCopiesIfDue().catch((error: unknown) => logger.warn('Pruning revision copies failed', error));
    },
    deferRemoteFlush: (ms) => vault.deferRemoteFlush(ms),
    wasRecentlyWrittenLocally: (path, windowMs) => vault.wasRecentlyWrittenLocally(path, windowMs),
  });

  /** The whole-vault transfer under way, for the settings panel's progress. */
  const transfer = reactive({ direction: null as WholeVaultDirection | null, current: 0, total: 0, path: '' });

  /**
   * "Local overwrites cloud" or "cloud overwrites local", as an exclusive
   * critical operation. The editor's pending edits are saved first: saves
   * are refused while the operation runs.
   */
  async function overwriteWholeVault(direction: WholeVaultDirection, texts: WholeVaultTexts): Promise<WholeVaultOutcome> {
    if (controller.isSyncing.value || transfer.direction || criticalOperations.isActive.value) return { kind: 'refused' };
    await controller.saveEditor();
    const end = criticalOperations.begin(texts.reason, {
      exclusive: true,
      progress: { current: 0, total: 0, percent: 5, detail: texts.preparing },
    });
    if (!end) return { kind: 'refused' };
    Object.assign(transfer, { direction, current: 0, total: 0, path: '' });
    const onProgress = (progress: TransferProgress) => {
      Object.assign(transfer, { current: progress.current, total: progress.total, path: progress.path });
      end.update({
        current: progress.current,
        total: progress.total,
        detail: progress.path || texts.preparing,
        percent: transferPercent(progress.current, progress.total),
      });
    };
    let outcome: WholeVaultOutcome;
    try {
      if (direction === 'upload') await vault.uploadAllToS3(onProgress);
      else await vault.downloadAllFromS3(onProgress);
      outcome = { kind: 'done' };
    } catch (error) {
      logger.error(`Whole-vault ${direction} failed`, error);
      outcome =
        error instanceof PartialTransferError
          ? { kind: 'partial', report: error.report }
          : { kind: 'failed', message: error instanceof Error && error.message ? error.message : 'Sync failed' };
    } finally {
      end();
      transfer.direction = null;
    }
    const provider = settings.s3Config.provider;
    if (outcome.kind === 'done') useTelemetryStore().capture('sync_success', 'diagnostic', { provider, result: 'success' });
    else useTelemetryStore().capture('sync_failed', 'diagnostic', { provider, result: 'failed', phase: direction === 'upload' ? 'full_upload' : 'full_download' });
    // What did arrive is shown either way.
    try {
      await refreshKeepingCurrent();
      if (direction === 'download') await workspace.reloadFromDisk();
    } catch (error) {
      logger.warn('Refreshing after the whole-vault transfer failed', error);
    }
    return outcome;
  }

  let teardown: (() => void) | null = null;

  async function init(): Promise<void> {
    if (teardown || !runtimeBridge.runtime.hasNativeHost) return;
    const stopActions = files.$onAction(({ name, after, onError }) => {
      if (!LOCAL_FILE_ACTIONS.has(name)) return;
      controller.noteLocalAction();
      after(() => controller.noteLocalAction());
      onError(() => controller.noteLocalAction());
    });
    const releaseLock = files.useConflictLock((id) => controller.isFileLocked(id));
    const onFocus = () => controller.onWindowFocus();
    window.addEventListener('focus', onFocus);
    // A background flush that brought other devices' changes: the views show them (a sync run refreshes when it ends).
    const stopApplied = vault.onSyncApplied((changes) => {
      if (controller.isSyncing.value) return;
      void (async () => {
        if (changes.tree || changes.documents.length > 0) await refreshKeepingCurrent();
        if (changes.workspace) await workspace.reloadFromDisk();
      })().catch((error: unknown) => logger.warn('Showing synced changes failed', error));
    });
    let stopWatching: (() => Promise<void>) | null = null;
    teardown = () => {
      stopApplied();
      stopActions();
      releaseLock();
      window.removeEventListener('focus', onFocus);
      void stopWatching?.().catch(() => {});
      controller.stop();
    };
    try {
      stopWatching = await watchVaultChanges((change) => {
        // Read again at once: the session must know when its "vault.json" is gone or replaced.
        if (change.kind === 'other' && change.path === VAULT_CONFIG_FILE && vault.isUnlocked) {
          vault.refreshVaultConfig().catch((error: unknown) => logger.warn('The vault configuration cannot be read', error));
        }
        controller.handleVaultChange(change).catch((error: unknown) => logger.error('Failed to handle a vault change', error));
      });
    } catch (error) {
      logger.warn('Vault changes cannot be watched', error);
    }
  }

  function dispose(): void {
    teardown?.();
    teardown = null;
  }

  return {
    ...controller,
    transfer,
    isCloudActive,
    refreshKeepingCurrent,
    overwriteWholeVault,
    init,
    dispose,
  };
});
