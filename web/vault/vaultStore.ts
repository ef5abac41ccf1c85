// The vault session: which folder is the vault, whether it is unlocked, the
// master key, the configuration and the manifest. The document repository
// works over the same state; its operations are re-exported here.
import { defineStore } from 'pinia';
import { computed, markRaw, ref, shallowRef } from 'vue';
import { browserStorage } from '../runtime/browserStorage';
import { createLogger } from '../runtime/logger';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { lazyModule } from '../runtime/lazyModule';
import { useSettingsStore } from '../sync/settingsStore';
import { useTelemetryStore } from '../telemetry/telemetryStore';
import type { AppliedChanges, PathSyncStatus } from '../sync/syncEngine';
import { createVaultRestore } from '../sync/vaultRestore';
import { createVaultSync } from '../sync/vaultSync';
import { criticalOperations } from './critical/criticalOperation';
import { cryptoService, dropKey, withKey } from './crypto/cryptoService';
import { NEW_VAULT_KDF_PARAMS, vaultKeyring } from './crypto/vaultKeys';
import { runBeforeLockHooks } from './beforeLock';
import { getDeviceId } from './layout/deviceId';
import type { Manifest } from './layout/manifest';
import { MANIFEST_FILE, VAULT_CONFIG_FILE, VAULT_DIRECTORIES } from './layout/paths';
import { VAULT_CIPHER, VAULT_CONFIG_VERSION, type VaultConfig } from './layout/vaultConfig';
import { createDocumentRepository } from './repository/documentRepository';
import { connectedSyncOutbox, connectSyncOutbox } from './repository/syncOutbox';
import { classifyVaultError, vaultConfigProblem, type VaultConfigProblem } from './vaultErrors';

export const AUTO_LOCK_KEY = 'zarel_auto_lock_duration';
export const LEGACY_AUTO_LOCK_KEY = 'kesti_auto_lock_duration';
/**
 * How long locking (and saving before quit) waits for pending saves and host
 * calls. A host that never answers must not keep the keys in memory.
 */
export const LOCK_WAIT_MS = 10_000;
export const VAULT_ALREADY_EXISTS = 'The selected folder already contains a Vault. Please choose another folder.';

const logger = createLogger('VaultStore');
// The merge reads documents with the editor's schema: loaded for the first merge only.
const documentMerge = lazyModule(() => import('../sync/documentMerge'));

function readAutoLockDuration(): number {
  const seconds = Number.parseInt(browserStorage.getStringWithFallback(AUTO_LOCK_KEY, LEGACY_AUTO_LOCK_KEY) ?? '', 10);
  return Number.isFinite(seconds) && seconds > 0 ? seconds : 0;
}

/** A failure for usage telemetry (which records it only while the user has diagnostics on). */
function reportDiagnostic(event: string, errorCode: string): void {
  logger.warn(`${event}: ${errorCode}`);
  useTelemetryStore().capture(event, 'diagnostic', { result: 'failed', error_code: errorCode });
}

/** Whether `work` ended within `ms`; it is not waited for any longer either way. */
async function finishesWithin(work: Promise<unknown>, ms: number): Promise<boolean> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<false>((resolve) => (timer = setTimeout(() => resolve(false), ms)));
  try {
    return await Promise.race([work.then(() => true), expired]);
  } finally {
    clearTimeout(timer);
  }
}

export const useVaultStore = defineStore('vault', () => {
  const vaultRoot = ref<string | null>(null);
  const vaultConfig = shallowRef<VaultConfig | null>(null);
  const isUnlocked = ref(false);
  const masterKey = shallowRef<Uint8Array | null>(null);
  const manifest = shallowRef<Manifest | null>(null);
  const currentDocId = ref<string | null>(null);
  const autoLockDuration = ref(readAutoLockDuration());
  const lastVerifiedTime = ref(0);
  /** Why the chosen folder's "vault.json" could not be used; null when it could (or is absent). */
  const vaultConfigError = ref<VaultConfigProblem | null>(null);
  // The vault the unlocked session's keys belong to.
  const sessionVaultId = ref<string | null>(null);
  /**
   * Unlocked, but "vault.json" is gone, unreadable or another vault's since
   * (a sync tool removed it, a download replaced it): nothing is saved until
   * it reads again, and never outside the vault.
   */
  const sessionConfigLost = computed(() => isUnlocked.value && vaultConfig.value?.vaultId !== sessionVaultId.value);
  let initialized = false;
  const settings = useSettingsStore();
  settings.trackChosenVault(() => vaultConfig.value?.vaultId ?? null);

  function host() {
    if (!runtimeBridge.runtime.hasNativeHost) throw new Error('native host unavailable');
    return runtimeBridge;
  }

  const repository = createDocumentRepository({
    vault: () => host().vault,
    vaultRoot: () => vaultRoot.value,
    masterKey: () => masterKey.value,
    config: () => vaultConfig.value,
    setConfig: (config) => (vaultConfig.value = config),
    manifest: () => manifest.value,
    setManifest: (next) => (manifest.value = next),
    outbox: connectedSyncOutbox,
    holdBackgroundSaves: () => criticalOperations.isActive.value,
  });
  // A critical operation uploads, downloads or replaces vault files: the manifest on disk must be whole first.
  criticalOperations.onBeforeRun(() => repository.flushManifest());

  // --- remote sync: the engine over this store's state ------------------------------------------

  /** Told after a sync round changed something here (the tree, documents, the workspace, the configuration). */
  const syncAppliedListeners = new Set<(changes: AppliedChanges) => void>();

  function onSyncApplied(listener: (changes: AppliedChanges) => void): () => void {
    syncAppliedListeners.add(listener);
    return () => syncAppliedListeners.delete(listener);
  }

  const sync = createVaultSync({
    repository,
    host,
    vaultId: () => vaultConfig.value?.vaultId ?? null,
    isUnlocked: () => isUnlocked.value,
    manifest: () => manifest.value,
    masterKey: () => masterKey.value,
    deviceId: getDeviceId,
    s3Config: () => settings.getS3ConfigSnapshot(),
    hasNativeHost: () => runtimeBridge.runtime.hasNativeHost,
    isCriticalOperationActive: () => criticalOperations.isActive.value,
    merge: async (base, local, remote) => (await documentMerge.load()).mergeDocumentContent(base, local, remote),
    onApplied: (changes) => {
      for (const listener of syncAppliedListeners) listener(changes);
    },
  });
  const remoteSync = sync.engine;
  connectSyncOutbox(sync.outbox);

  function getRemoteSyncStatusForPath(path: string): PathSyncStatus {
    return remoteSync.remoteSyncStatus.get(path.replace(/\\/g, '/')) ?? { state: 'idle' };
  }

  function getDocRemoteSyncStatus(docId: string): PathSyncStatus {
    const file = manifest.value?.docs[docId]?.file;
    return file ? getRemoteSyncStatusForPath(file) : { state: 'idle' };
  }

  // --- restore from the bucket ----------------------------------------------------------------

  const restore = createVaultRestore({
    host,
    vaultRoot: () => vaultRoot.value,
    profile: (overrides) => settings.getS3ConfigSnapshot(overrides),
    refreshVaultConfig,
    vaultConfig: () => vaultConfig.value,
  });

  // ---------------------------------------------------------------------------------------------

  async function init(): Promise<void> {
    if (!runtimeBridge.runtime.hasNativeHost || initialized) return;
    vaultRoot.value = await host().vault.getRoot();
    // A restore the app was killed in the middle of: the folder's earlier vault files come back first.
    await restore.recoverInterruptedRestore().catch((error: unknown) => logger.error('Rolling back an interrupted restore failed', error));
    await readConfigOfChosenFolder();
    initialized = true;
  }

  function resetInitialization(): void {
    initialized = false;
  }

  /** Re-reads "vault.json"; a damaged or newer one is kept as `vaultConfigError` and thrown. */
  async function refreshVaultConfig(): Promise<void> {
    try {
      await repository.refreshVaultConfig();
      vaultConfigError.value = null;
    } catch (error) {
      vaultConfig.value = null;
      vaultConfigError.value = vaultConfigProblem(error);
      throw error;
    }
  }

  /** Reads the configuration where a failure must not stop the caller: the screens show `vaultConfigError`. */
  async function readConfigOfChosenFolder(): Promise<void> {
    try {
      await refreshVaultConfig();
    } catch (error) {
      logger.error('Failed to read the vault configuration', error);
    }
  }

  async function selectVaultRoot(): Promise<string | null> {
    const chosen = await host().dialog.selectVaultDirectory();
    if (chosen) await setVaultRoot(chosen);
    return chosen;
  }

  function clearSession(): void {
    remoteSync.resetRemoteSyncState();
    sessionVaultId.value = null;
    const key = masterKey.value;
    masterKey.value = null;
    isUnlocked.value = false;
    manifest.value = null;
    currentDocId.value = null;
    repository.dropKeys();
    settings.lockS3Credentials();
    dropKey(key);
  }

  async function setVaultRoot(path: string | null): Promise<void> {
    logger.info(`setVaultRoot called with: ${path}`);
    // The current vault is locked first, through the before-lock hooks: pending
    // edits and the manifest land in this folder before the host moves on.
    await lock();
    try {
      await host().vault.setRoot(path);
      logger.info('vaultSetRoot succeeded');
    } catch (error) {
      logger.error('Failed to set vault root in backend', error);
      if (path !== null) return;
    }
    vaultRoot.value = path;
    if (path) {
      await readConfigOfChosenFolder();
    } else {
      vaultConfig.value = null;
      vaultConfigError.value = null;
      lastVerifiedTime.value = 0;
    }
    logger.info('setVaultRoot complete');
  }

  /** Removes what a failed creation made (and only that), so the folder is as it was and a retry can start afresh. */
  async function rollBackCreation(created: string[]): Promise<void> {
    const files = host().vault;
    for (const path of [...created].reverse()) {
      await files.delete(path).catch((error: unknown) => logger.warn('Could not remove what a failed creation made', error));
    }
  }

  /**
   * Creates a vault in the chosen folder. Every step either completes, giving
   * the recovery key, or is undone: a failure leaves no "vault.json", no new
   * key in memory and no session, so the user can try again.
   */
  async function createVault(password: string): Promise<string> {
    if (!vaultRoot.value) throw new Error('Vault root not set');
    const files = host().vault;
    if (await files.exists(VAULT_CONFIG_FILE)) throw new Error(VAULT_ALREADY_EXISTS);
    const { kdf, keys, masterKey: newKey, recoveryKey } = await vaultKeyring.createVaultKeys(
      password,
      NEW_VAULT_KDF_PARAMS,
    );
    const config: VaultConfig = {
      version: VAULT_CONFIG_VERSION,
      vaultId: crypto.randomUUID(),
      kdf,
      crypto: { alg: VAULT_CIPHER },
      createdAt: Date.now(),
      keys,
    };
    // Only what this creation made is removed again: a chosen folder may hold
    // the user's own "docs", or anything else in the way of a vault file.
    const created: string[] = [];
    repository.dropKeys();
    masterKey.value = markRaw(newKey);
    try {
      for (const directory of VAULT_DIRECTORIES) {
        if (await files.exists(directory)) continue;
        await files.mkdir(directory);
        created.push(directory);
      }
      repository.startEmptyManifest();
      await repository.saveManifest({ queueRemote: false });
      created.push(MANIFEST_FILE);
      await settings.unlockS3Credentials(newKey, config.vaultId);
      // "vault.json" comes last: its presence is what makes the folder a vault.
      await repository.writeVaultConfig(config);
    } catch (error) {
      logger.error('Vault creation failed; undoing it', error);
      clearSession();
      await rollBackCreation(created);
      vaultConfig.value = null;
      throw error;
    }
    sessionVaultId.value = config.vaultId;
    isUnlocked.value = true;
    try {
      await connectedSyncOutbox().enqueueManifest();
    } catch (error) {
      logger.warn('Failed to queue the new manifest for sync', error);
    }
    return recoveryKey;
  }

  async function loadManifest(options: { requireManifest?: boolean } = {}): Promise<void> {
    try {
      await repository.loadManifest(options);
    } catch (error) {
      reportDiagnostic('vault_load_failed', classifyVaultError(error, 'manifest_load_failed'));
      throw error;
    }
  }

  // The vault counts as unlocked only once its manifest has loaded (and its journal is replayed).
  async function enterSession(key: Uint8Array, config: VaultConfig): Promise<void> {
    masterKey.value = markRaw(key);
    // A legacy vault's password key is its master key: only its manifest can
    // prove the password, so a legacy vault without one is not opened.
    await loadManifest({ requireManifest: !config.keys });
    sessionVaultId.value = config.vaultId;
    isUnlocked.value = true;
    await settings.unlockS3Credentials(key, config.vaultId);
    // Before anything is edited: conflicts found before the last lock show again, an interrupted pull is settled.
    await remoteSync.afterUnlock().catch((error: unknown) => logger.warn('Sync could not look at what it left at the last lock', error));
  }

  /**
   * The configuration as it is on disk now: the folder may have been renamed,
   * unmounted or emptied while the vault was locked. Null when it is gone.
   */
  async function currentConfig(): Promise<VaultConfig | null> {
    if (!vaultRoot.value) return null;
    await refreshVaultConfig();
    return vaultConfig.value;
  }

  async function unlockVault(password: string): Promise<boolean> {
    const config = await currentConfig();
    if (!config) return false;
    try {
      const key = await vaultKeyring.unlockWithPassword(password, config);
      await enterSession(key, config);
      lastVerifiedTime.value = Date.now();
      return true;
    } catch (error) {
      logger.error('Unlock failed', error);
      await lock();
      const message = error instanceof Error ? error.message : String(error);
      if (message.includes('ciphertext cannot be decrypted')) {
        reportDiagnostic('vault_unlock_failed', 'wrong_password');
        return false;
      }
      reportDiagnostic('vault_unlock_failed', classifyVaultError(error, 'unlock_failed'));
      throw error;
    }
  }

  async function unlockWithRecoveryKey(text: string): Promise<boolean> {
    let config: VaultConfig | null;
    try {
      config = await currentConfig();
    } catch (error) {
      logger.error('Recovery unlock failed', error);
      return false;
    }
    if (!config) return false;
    if (!config.keys) {
      logger.error('Legacy vault does not support recovery key');
      return false;
    }
    try {
      await enterSession(await vaultKeyring.unlockWithRecoveryKey(text, config), config);
      // The recovery key is not the password: secrets ask for the password again.
      lastVerifiedTime.value = 0;
      return true;
    } catch (error) {
      logger.error('Recovery unlock failed', error);
      await lock();
      reportDiagnostic('vault_unlock_failed', 'recovery_key_failed');
      return false;
    }
  }

  function unlockedState(message: string): { config: VaultConfig; key: Uint8Array } {
    const config = vaultConfig.value;
    const key = masterKey.value;
    if (!isUnlocked.value || !config || !key) throw new Error(message);
    return { config, key };
  }

  async function resetPassword(newPassword: string): Promise<boolean> {
    const { config, key } = unlockedState('Vault locked');
    if (!config.keys) throw new Error('Legacy vault cannot reset password');
    const { kdf, masterKeyEnc, masterKeyNonce } = await vaultKeyring.wrapForPassword(key, newPassword, config.kdf.params);
    await repository.writeVaultConfig({ ...config, kdf, keys: { ...config.keys, masterKeyEnc, masterKeyNonce } });
    return true;
  }

  async function regenerateRecoveryKey(password: string): Promise<string> {
    const { config, key } = unlockedState('Vault locked or invalid');
    if (!(await vaultKeyring.verifyPassword(password, config, key).catch(() => false))) {
      throw new Error('Invalid password');
    }
    if (!config.keys) throw new Error('Vault not upgraded');
    const { recoveryKey, ...recoveryWrap } = await vaultKeyring.wrapForRecovery(key, config.kdf.params);
    await repository.writeVaultConfig({ ...config, keys: { ...config.keys, ...recoveryWrap } });
    return recoveryKey;
  }

  async function upgradeVaultSecurity(password: string): Promise<string> {
    const { config, key } = unlockedState('Vault locked or invalid');
    if (config.keys) throw new Error('Already upgraded');
    if (!(await vaultKeyring.verifyPassword(password, config, key).catch(() => false))) {
      throw new Error('Invalid password');
    }
    // The password key is derived with the existing salt, so the password
    // (and with it every document) stays as it was.
    const passwordKey = await vaultKeyring.derivePasswordKey(password, config.kdf);
    let passwordWrap;
    try {
      passwordWrap = await vaultKeyring.wrapMasterKey(key, passwordKey);
    } finally {
      if (passwordKey !== key) dropKey(passwordKey);
    }
    const { recoveryKey, ...recoveryWrap } = await vaultKeyring.wrapForRecovery(key, config.kdf.params);
    await repository.writeVaultConfig({
      ...config,
      keys: { masterKeyEnc: passwordWrap.ciphertext, masterKeyNonce: passwordWrap.nonce, ...recoveryWrap },
    });
    return recoveryKey;
  }

  /**
   * Runs the before-lock hooks (pending edits), lets queued writes finish and
   * writes the manifest, waiting at most LOCK_WAIT_MS. Gives whether all of
   * it finished in time; a failure is logged, never thrown.
   */
  async function saveEverything(): Promise<boolean> {
    const work = (async () => {
      if (isUnlocked.value) await runBeforeLockHooks();
      await repository.settle();
      await repository.flushManifest();
    })().catch((error: unknown) => logger.error('Saving the vault before it closes failed', error));
    const finished = await finishesWithin(work, LOCK_WAIT_MS);
    if (!finished) logger.warn(`Vault files still busy after ${LOCK_WAIT_MS} ms; going on without them`);
    return finished;
  }

  /**
   * Lets pending edits and queued writes finish under the keys they started
   * with and saves the manifest, then wipes the master key, the document keys
   * and the manifest from memory. A host that does not answer delays this by
   * LOCK_WAIT_MS at most: the keys are zeroed then anyway.
   */
  async function lock(): Promise<void> {
    await saveEverything();
    clearSession();
  }

  /** Before the app quits: every pending edit and the manifest are written; the vault stays as it is. */
  async function saveBeforeQuit(): Promise<void> {
    await saveEverything();
  }

  function setAutoLockDuration(seconds: number): void {
    autoLockDuration.value = Math.max(0, Math.trunc(seconds));
    browserStorage.setString(AUTO_LOCK_KEY, String(autoLockDuration.value));
  }

  async function verifyPassword(password: string): Promise<boolean> {
    if (!isUnlocked.value || !vaultConfig.value || !masterKey.value) return false;
    try {
      await refreshVaultConfig();
      const config = vaultConfig.value;
      if (!config || !masterKey.value) return false;
      if (!(await vaultKeyring.verifyPassword(password, config, masterKey.value))) return false;
      lastVerifiedTime.value = Date.now();
      return true;
    } catch (error) {
      logger.error('VerifyPassword failed', error);
      return false;
    }
  }

  function isSessionActive(minutes = 5): boolean {
    if (!isUnlocked.value || lastVerifiedTime.value === 0) return false;
    return Date.now() - lastVerifiedTime.value < minutes * 60_000;
  }

  function setCurrentDocId(id: string | null): void {
    currentDocId.value = id;
  }

  async function getBlockKey(blockId: string, docId?: string): Promise<Uint8Array> {
    if (!isUnlocked.value) throw new Error('Vault is locked');
    const id = docId ?? currentDocId.value;
    if (!id) throw new Error('No active document');
    // The repository hands out a copy of the document key: drop it once used.
    return withKey(await repository.getDocKey(id), (docKey) => cryptoService.deriveSubKey(docKey, `block:${blockId}`));
  }

  return {
    vaultRoot,
    vaultConfig,
    isUnlocked,
    masterKey,
    manifest,
    currentDocId,
    autoLockDuration,
    lastVerifiedTime,
    vaultConfigError,
    sessionConfigLost,
    init,
    resetInitialization,
    selectVaultRoot,
    setVaultRoot,
    refreshVaultConfig,
    createVault,
    loadManifest,
    unlockVault,
    unlockWithRecoveryKey,
    regenerateRecoveryKey,
    resetPassword,
    upgradeVaultSecurity,
    lock,
    saveBeforeQuit,
    setAutoLockDuration,
    verifyPassword,
    isSessionActive,
    setCurrentDocId,
    getBlockKey,
    ...repository.operations,
    uploadAllToS3: remoteSync.uploadAllToS3,
    downloadAllFromS3: remoteSync.downloadAllFromS3,
    pullRemoteChanges: remoteSync.pullRemoteChanges,
    flushOutbox: remoteSync.flushOutbox,
    syncNow: remoteSync.syncNow,
    deferRemoteFlush: sync.deferRemoteFlush,
    uploadDocToS3: remoteSync.uploadDocToS3,
    downloadDocFromS3: remoteSync.downloadDocFromS3,
    downloadVaultFileFromS3: remoteSync.downloadVaultFileFromS3,
    uploadToS3Now: remoteSync.uploadToS3Now,
    downloadS3Object: remoteSync.downloadS3Object,
    readRemoteManifest: remoteSync.readRemoteManifest,
    remoteSyncStatus: remoteSync.remoteSyncStatus,
    getRemoteSyncStatusForPath,
    getDocRemoteSyncStatus,
    remoteSyncConflicts: remoteSync.remoteSyncConflicts,
    droppedVersions: remoteSync.droppedVersions,
    syncDevices: remoteSync.syncDevices,
    syncErrors: remoteSync.syncErrors,
    refreshSyncDevices: remoteSync.refreshDevices,
    onSyncApplied,
    recordRemoteConflict: remoteSync.recordRemoteConflict,
    resolveRemoteSyncConflict: remoteSync.resolveRemoteSyncConflict,
    listDocumentRevisions: remoteSync.listDocumentRevisions,
    readDocumentRevision: remoteSync.readDocumentRevision,
    restoreDocumentRevision: remoteSync.restoreDocumentRevision,
    pruneRevisionCopies: remoteSync.pruneRevisionCopies,
    pruneRevisionCopiesIfDue: remoteSync.pruneRevisionCopiesIfDue,
    restoreProgress: restore.restoreProgress,
    listRemoteVaultIds: restore.listRemoteVaultIds,
    restoreVaultFromS3: restore.restoreVaultFromS3,
  };
});
