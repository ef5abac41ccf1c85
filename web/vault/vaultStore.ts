// The vault session: which folder is the vault, whether it is unlocked, the
// master key, the configuration and the manifest. The document repository
// works over the same state; its operations are re-exported here.
import { defineStore } from 'pinia';
import { markRaw, ref, shallowRef } from 'vue';
import { browserStorage } from '../runtime/browserStorage';
import { createLogger } from '../runtime/logger';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { threeWayMerge } from '../sync/lineMerge';
import { useSettingsStore } from '../sync/settingsStore';
import type { PathSyncStatus } from '../sync/syncEngine';
import { createVaultSync } from '../sync/vaultSync';
import { criticalOperations } from './critical/criticalOperation';
import { cryptoService, dropKey, withKey } from './crypto/cryptoService';
import { NEW_VAULT_KDF_PARAMS, vaultKeyring } from './crypto/vaultKeys';
import { runBeforeLockHooks } from './beforeLock';
import { getDeviceId } from './layout/deviceId';
import type { Manifest } from './layout/manifest';
import { VAULT_CONFIG_FILE } from './layout/paths';
import { VAULT_CIPHER, VAULT_CONFIG_VERSION, type VaultConfig } from './layout/vaultConfig';
import { createDocumentRepository } from './repository/documentRepository';
import { classifyVaultError } from './vaultErrors';

export const AUTO_LOCK_KEY = 'zarel_auto_lock_duration';
export const LEGACY_AUTO_LOCK_KEY = 'kesti_auto_lock_duration';

const logger = createLogger('VaultStore');

function readAutoLockDuration(): number {
  const seconds = Number.parseInt(browserStorage.getStringWithFallback(AUTO_LOCK_KEY, LEGACY_AUTO_LOCK_KEY) ?? '', 10);
  return Number.isFinite(seconds) && seconds > 0 ? seconds : 0;
}

/** Diagnostic events go to usage telemetry once it exists; until then, the log. */
function reportDiagnostic(event: string, errorCode: string): void {
  logger.warn(`${event}: ${errorCode}`);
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
  let initialized = false;
  const settings = useSettingsStore();

  function host() {
    if (!runtimeBridge.runtime.hasNativeHost) throw new Error('native host unavailable');
    return runtimeBridge;
  }

  const repository = createDocumentRepository({
    vault: () => host().vault,
    outbox: () => sync.outbox,
    vaultRoot: () => vaultRoot.value,
    masterKey: () => masterKey.value,
    config: () => vaultConfig.value,
    setConfig: (config) => (vaultConfig.value = config),
    manifest: () => manifest.value,
    setManifest: (next) => (manifest.value = next),
  });

  // --- remote sync: the engine over this store's state ------------------------------------------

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
    merge: threeWayMerge,
  });
  const remoteSync = sync.engine;

  function getRemoteSyncStatusForPath(path: string): PathSyncStatus {
    return remoteSync.remoteSyncStatus.get(path.replace(/\\/g, '/')) ?? { state: 'idle' };
  }

  function getDocRemoteSyncStatus(docId: string): PathSyncStatus {
    const file = manifest.value?.docs[docId]?.file;
    return file ? getRemoteSyncStatusForPath(file) : { state: 'idle' };
  }

  // ---------------------------------------------------------------------------------------------

  async function init(): Promise<void> {
    if (!runtimeBridge.runtime.hasNativeHost || initialized) return;
    vaultRoot.value = await host().vault.getRoot();
    await refreshVaultConfig();
    initialized = true;
  }

  function resetInitialization(): void {
    initialized = false;
  }

  async function refreshVaultConfig(): Promise<void> {
    await repository.refreshVaultConfig();
  }

  async function selectVaultRoot(): Promise<string | null> {
    const chosen = await host().dialog.selectVaultDirectory();
    if (chosen) await setVaultRoot(chosen);
    return chosen;
  }

  function clearSession(): void {
    remoteSync.resetRemoteSyncState();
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
    // Writes queued for the current folder land there before the host moves on.
    await repository.settle();
    try {
      await host().vault.setRoot(path);
      logger.info('vaultSetRoot succeeded');
    } catch (error) {
      logger.error('Failed to set vault root in backend', error);
      if (path !== null) return;
    }
    vaultRoot.value = path;
    clearSession();
    if (path) {
      await refreshVaultConfig();
    } else {
      vaultConfig.value = null;
      lastVerifiedTime.value = 0;
    }
    logger.info('setVaultRoot complete');
  }

  async function createVault(password: string): Promise<string> {
    if (!vaultRoot.value) throw new Error('Vault root not set');
    const files = host().vault;
    if (await files.exists(VAULT_CONFIG_FILE)) {
      throw new Error('The selected folder already contains a Vault. Please choose another folder.');
    }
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
    // "vault.json" goes to disk before the new key is used anywhere: a failed
    // write leaves no half-made vault and no key in memory.
    try {
      await repository.writeVaultConfig(config);
    } catch (error) {
      dropKey(newKey);
      throw error;
    }
    await repository.createVaultDirectories();
    repository.dropKeys();
    masterKey.value = markRaw(newKey);
    repository.startEmptyManifest();
    isUnlocked.value = true;
    await settings.unlockS3Credentials(newKey);
    await repository.saveManifest();
    return recoveryKey;
  }

  async function loadManifest(): Promise<void> {
    try {
      await repository.loadManifest();
    } catch (error) {
      reportDiagnostic('vault_load_failed', classifyVaultError(error, 'manifest_load_failed'));
      throw error;
    }
  }

  // The vault counts as unlocked only once its manifest has loaded.
  async function enterSession(key: Uint8Array): Promise<void> {
    masterKey.value = markRaw(key);
    await loadManifest();
    isUnlocked.value = true;
    await settings.unlockS3Credentials(key);
  }

  async function unlockVault(password: string): Promise<boolean> {
    if (!vaultRoot.value) return false;
    if (!vaultConfig.value) await refreshVaultConfig();
    const config = vaultConfig.value;
    if (!config) return false;
    try {
      const key = await vaultKeyring.unlockWithPassword(password, config);
      await enterSession(key);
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
    const config = vaultConfig.value;
    if (!vaultRoot.value || !config) return false;
    if (!config.keys) {
      logger.error('Legacy vault does not support recovery key');
      return false;
    }
    try {
      await enterSession(await vaultKeyring.unlockWithRecoveryKey(text, config));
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
   * Lets pending edits and queued writes finish under the keys they started
   * with, then wipes the master key, the document keys and the manifest from memory.
   */
  async function lock(): Promise<void> {
    if (isUnlocked.value) await runBeforeLockHooks();
    await repository.settle();
    clearSession();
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
    recordRemoteConflict: remoteSync.recordRemoteConflict,
    resolveRemoteSyncConflict: remoteSync.resolveRemoteSyncConflict,
    listDocumentRevisions: remoteSync.listDocumentRevisions,
    readDocumentRevision: remoteSync.readDocumentRevision,
    restoreDocumentRevision: remoteSync.restoreDocumentRevision,
    pruneRevisionCopies: remoteSync.pruneRevisionCopies,
    pruneRevisionCopiesIfDue: remoteSync.pruneRevisionCopiesIfDue,
  };
});
