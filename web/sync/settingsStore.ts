// The S3 connection profile. Local settings hold it without the access key
// pair; the pair is sealed under a sub-key of the vault's master key, one
// record per vault, so it is readable only while that vault is unlocked.
import { defineStore } from 'pinia';
import { ref, watch } from 'vue';
import { browserStorage } from '../runtime/browserStorage';
import type { S3BucketEntry } from '../runtime/hostTypes';
import { createLogger } from '../runtime/logger';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { dropKey, withKey } from '../vault/crypto/cryptoService';
import { headBucketFromBrowser } from './browserS3';
import { followUpLegacySecret } from './legacyS3Secret';
import {
  deriveS3CredentialsKey,
  isSealedS3Credentials,
  openS3Credentials,
  sealS3Credentials,
} from './s3CredentialSeal';
import { S3DiagnosticError } from './s3Errors';
import {
  defaultS3Profile,
  hasCredentials,
  LEGACY_S3_CONFIG_KEY,
  LEGACY_S3_CREDENTIALS_KEY,
  pickProfileFields,
  S3_CONFIG_KEY,
  S3_CREDENTIALS_KEY,
  s3CredentialsKeyOf,
  withoutCredentials,
  type S3Credentials,
  type S3Profile,
} from './s3Profile';

const logger = createLogger('SettingsStore');

export interface SetS3ConfigOptions {
  replace?: boolean;
  persist?: boolean;
}

function credentialsOf(profile: S3Profile): S3Credentials {
  return { accessKeyId: profile.accessKeyId, secretAccessKey: profile.secretAccessKey };
}

/**
 * Profiles written before the credentials were sealed carry them in the
 * clear, under the current key or the earlier product's. Both entries lose
 * them now; the pair read is handed back to be sealed at the next unlock.
 */
function readStoredProfile(): { profile: S3Profile; legacyCredentials: S3Credentials | null; clearedPlaintext: boolean } {
  const stored = pickProfileFields(browserStorage.getJsonWithFallback(S3_CONFIG_KEY, LEGACY_S3_CONFIG_KEY));
  const profile = { ...defaultS3Profile(), ...stored };
  const legacyCredentials = hasCredentials(stored) ? credentialsOf(profile) : null;
  const earlier = browserStorage.getJson<Record<string, unknown>>(LEGACY_S3_CONFIG_KEY);
  const earlierHeldCredentials = earlier !== null && hasCredentials(pickProfileFields(earlier));
  if (earlierHeldCredentials) {
    browserStorage.setJson(LEGACY_S3_CONFIG_KEY, { ...earlier, accessKeyId: '', secretAccessKey: '' });
  }
  const cleared = withoutCredentials(profile);
  browserStorage.setJson(S3_CONFIG_KEY, cleared);
  return { profile: cleared, legacyCredentials, clearedPlaintext: legacyCredentials !== null || earlierHeldCredentials };
}

function requireNativeHost() {
  if (!runtimeBridge.runtime.hasNativeHost) throw new Error('native host unavailable');
  return runtimeBridge;
}

export const useSettingsStore = defineStore('settings', () => {
  const start = readStoredProfile();
  const s3Config = ref<S3Profile>(start.profile);
  void followUpLegacySecret(start.clearedPlaintext);

  // Key material: the only copy this store holds, zeroed when dropped.
  let credentialsKey: Uint8Array | null = null;
  // The vault whose record the key opens and saves go to.
  let unlockedVaultId: string | null = null;
  // Which vault the page has chosen; the vault store tells.
  let chosenVaultId: () => string | null = () => null;
  // Set while an unlock or a lock fills or empties the pair: that is no edit.
  let applyingCredentials = false;
  let legacyCredentials = start.legacyCredentials;
  // A pair entered while locked (a restore does this), kept in memory only
  // until the vault it was entered for is unlocked and can seal it; null
  // when no vault was chosen, for the next one unlocked.
  let enteredWhileLocked: { vaultId: string | null; credentials: S3Credentials } | null = null;
  let credentialSaves: Promise<void> = Promise.resolve();
  // A stored record this vault's key cannot open stays until a pair is saved over it.
  let keepUnreadableRecord = false;
  // Bumped by every lock, so that an unlock overtaken by a lock keeps no key.
  let lockCount = 0;

  function writeProfile(): void {
    browserStorage.setJson(S3_CONFIG_KEY, withoutCredentials(s3Config.value));
  }

  async function saveCredentials(): Promise<void> {
    if (applyingCredentials || !credentialsKey || !unlockedVaultId) return;
    const recordKey = s3CredentialsKeyOf(unlockedVaultId);
    const credentials = credentialsOf(s3Config.value);
    if (!hasCredentials(credentials)) {
      if (!keepUnreadableRecord) browserStorage.remove(recordKey);
      return;
    }
    keepUnreadableRecord = false;
    // A copy: a lock during sealing zeroes the store's key, not this one.
    const record = await withKey(credentialsKey.slice(), (key) => sealS3Credentials(credentials, key));
    browserStorage.setJson(recordKey, record);
  }

  function queueCredentialSave(): Promise<void> {
    credentialSaves = credentialSaves.catch(() => {}).then(saveCredentials);
    return credentialSaves;
  }

  function applyCredentials(credentials: S3Credentials): void {
    applyingCredentials = true;
    try {
      s3Config.value.accessKeyId = credentials.accessKeyId;
      s3Config.value.secretAccessKey = credentials.secretAccessKey;
    } finally {
      applyingCredentials = false;
    }
  }

  function onProfileChanged(): void {
    writeProfile();
    if (applyingCredentials) return;
    if (credentialsKey) {
      queueCredentialSave().catch((error: unknown) => logger.error('Failed to save S3 credentials', error));
      return;
    }
    // Locked: nothing is sealed or erased; a pair typed now waits in memory.
    const credentials = credentialsOf(s3Config.value);
    if (hasCredentials(credentials)) enteredWhileLocked = { vaultId: chosenVaultId(), credentials };
  }

  // Synchronous, so that an unlock filling the pair is told apart from an edit.
  watch(s3Config, onProfileChanged, { deep: true, flush: 'sync' });

  function getS3ConfigSnapshot(overrides: Partial<S3Profile> = {}): S3Profile {
    return { ...defaultS3Profile(), ...s3Config.value, ...pickProfileFields(overrides) };
  }

  async function persistS3Config(): Promise<void> {
    writeProfile();
    await queueCredentialSave();
  }

  async function setS3Config(partial: Partial<S3Profile>, options: SetS3ConfigOptions = {}): Promise<void> {
    const base = options.replace ? defaultS3Profile() : s3Config.value;
    s3Config.value = { ...base, ...pickProfileFields(partial) };
    if (options.persist !== false) await persistS3Config();
  }

  /** Opens a sealed record with the vault's sub-key; null (logged) when it does not open. */
  async function openRecord(record: unknown, key: Uint8Array): Promise<S3Credentials | null> {
    if (!isSealedS3Credentials(record)) return null;
    try {
      return await withKey(key.slice(), (copy) => openS3Credentials(record, copy));
    } catch {
      return null;
    }
  }

  /**
   * The single record earlier builds kept for every vault moves to the vault
   * whose key opens it; another vault's unlock leaves it where it is.
   */
  async function adoptSharedRecord(vaultId: string, key: Uint8Array): Promise<S3Credentials | null> {
    const shared = browserStorage.getJsonWithFallback(S3_CREDENTIALS_KEY, LEGACY_S3_CREDENTIALS_KEY);
    const credentials = await openRecord(shared, key);
    if (!credentials) return null;
    browserStorage.setJson(s3CredentialsKeyOf(vaultId), shared);
    browserStorage.remove(S3_CREDENTIALS_KEY);
    browserStorage.remove(LEGACY_S3_CREDENTIALS_KEY);
    logger.info('Moved the shared S3 credentials record to the vault that can open it');
    return credentials;
  }

  async function unlockS3Credentials(masterKey: Uint8Array, vaultId: string): Promise<boolean> {
    dropKey(credentialsKey);
    credentialsKey = null;
    unlockedVaultId = null;
    keepUnreadableRecord = false;
    const locksBefore = lockCount;
    const derived = await deriveS3CredentialsKey(masterKey);
    if (lockCount !== locksBefore) {
      dropKey(derived);
      return false;
    }
    credentialsKey = derived;
    unlockedVaultId = vaultId;

    const typed = enteredWhileLocked;
    if (typed && (typed.vaultId === null || typed.vaultId === vaultId)) {
      // Typed after the stored record was written, so it replaces the record.
      enteredWhileLocked = null;
      legacyCredentials = null;
      applyCredentials(typed.credentials);
      await persistS3Config();
      return true;
    }

    const record = browserStorage.getJson(s3CredentialsKeyOf(vaultId));
    if (record !== null) {
      const credentials = await openRecord(record, derived);
      if (credentials) {
        applyCredentials(credentials);
        return true;
      }
      // The cause is damage; it is not worth more words in the log.
      logger.error('Failed to decrypt S3 credentials');
      keepUnreadableRecord = true;
      applyCredentials({ accessKeyId: '', secretAccessKey: '' });
      return false;
    }

    const adopted = await adoptSharedRecord(vaultId, derived);
    if (adopted) {
      applyCredentials(adopted);
      return true;
    }

    if (legacyCredentials) {
      const credentials = legacyCredentials;
      legacyCredentials = null;
      applyCredentials(credentials);
      await persistS3Config();
      return true;
    }
    applyCredentials({ accessKeyId: '', secretAccessKey: '' });
    return false;
  }

  function lockS3Credentials(): void {
    lockCount += 1;
    dropKey(credentialsKey);
    credentialsKey = null;
    unlockedVaultId = null;
    applyCredentials({ accessKeyId: '', secretAccessKey: '' });
  }

  /** Tells the store which vault is chosen, so that a pair typed while locked waits for that vault. */
  function trackChosenVault(source: () => string | null): void {
    chosenVaultId = source;
  }

  async function testS3Connection(overrides: Partial<S3Profile> = {}): Promise<true> {
    const config = getS3ConfigSnapshot(overrides);
    if (!config.endpoint || !config.accessKeyId || !config.secretAccessKey || !config.bucket) {
      throw new Error('Missing required S3 configuration');
    }
    if (runtimeBridge.runtime.hasNativeHost) {
      logger.info('Testing S3 connection via native host');
      const result = await runtimeBridge.s3.testConnection(config);
      if (result.success) return true;
      const error = new S3DiagnosticError(result, 'S3 connection test failed');
      // The message may name the bucket or the endpoint; the screen shows it.
      logger.error('Native S3 test failed');
      throw error;
    }
    logger.info('Testing S3 connection via browser HeadBucket API');
    try {
      await headBucketFromBrowser(config);
      return true;
    } catch (error) {
      logger.error('Browser S3 test failed');
      throw error;
    }
  }

  async function discoverS3Buckets(provider: string, overrides: Partial<S3Profile> = {}): Promise<S3BucketEntry[]> {
    const host = requireNativeHost();
    const result = await host.s3.discoverBuckets(getS3ConfigSnapshot(overrides), provider);
    if (!result.success) throw new S3DiagnosticError(result, 'S3 bucket discovery failed');
    return result.buckets;
  }

  async function selectFolderForRestore(): Promise<string | null> {
    const chosen = await requireNativeHost().dialog.showOpenFolderDialog();
    return (!chosen.canceled && chosen.filePaths[0]) || null;
  }

  return {
    s3Config,
    setS3Config,
    persistS3Config,
    unlockS3Credentials,
    lockS3Credentials,
    trackChosenVault,
    getS3ConfigSnapshot,
    testS3Connection,
    discoverS3Buckets,
    selectFolderForRestore,
  };
});
