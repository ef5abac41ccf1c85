// Key handling over the vault configuration: deriving the password key with
// the recorded salt and limits, wrapping and unwrapping the master key, and
// password verification. Every intermediate key is dropped before returning.
import type { KdfLimits } from './argon2';
import { decodeBase64Bytes, encodeBase64Bytes } from './base64Bytes';
import { cryptoService, dropKey, withKey, type CryptoService } from './cryptoService';
import { generateRecoveryKey, generateRecoverySalt, parseRecoveryKey } from './recoveryKey';
import { KEY_BYTES, type SealedText } from './sealing';

export interface KdfParams {
  /** Kibibytes. */
  memory: number;
  iterations: number;
  /** Recorded only: libsodium's Argon2id always runs one lane. */
  parallelism: number;
}

export interface KdfRecord {
  alg: 'argon2id';
  salt: string;
  params: KdfParams;
}

export interface WrappedKeys {
  masterKeyEnc: string;
  masterKeyNonce: string;
  masterKeyByRecoveryEnc: string;
  masterKeyByRecoveryNonce: string;
  recoverySalt: string;
}

/** The parts of the vault configuration that key handling reads; `keys` is absent in a legacy vault. */
export interface VaultKeyConfig {
  kdf: KdfRecord;
  keys?: WrappedKeys;
}

export const NEW_VAULT_KDF_PARAMS: Readonly<KdfParams> = { memory: 65536, iterations: 3, parallelism: 2 };

export const INVALID_MASTER_KEY_SIZE = 'Invalid master key size';
export const INVALID_RECOVERY_KEY = 'Invalid recovery key';

export function kdfLimits(params: KdfParams): KdfLimits {
  return { opslimit: params.iterations, memlimit: params.memory * 1024 };
}

export class VaultKeyring {
  constructor(private readonly crypto: CryptoService = cryptoService) {}

  async derivePasswordKey(password: string, kdf: KdfRecord): Promise<Uint8Array> {
    return (await this.crypto.deriveKey(password, kdf.salt, kdfLimits(kdf.params))).key;
  }

  /** Seals the base64 text of the master key (the stored form), never the raw bytes. */
  async wrapMasterKey(masterKey: Uint8Array, key: Uint8Array): Promise<SealedText> {
    const text = encodeBase64Bytes(masterKey);
    try {
      return await this.crypto.encrypt(text, key);
    } finally {
      text.fill(0);
    }
  }

  async unwrapMasterKey(sealed: SealedText, key: Uint8Array): Promise<Uint8Array> {
    const text = await this.crypto.decryptToBytes(sealed, key);
    try {
      const masterKey = decodeBase64Bytes(text);
      if (masterKey.length !== KEY_BYTES) {
        dropKey(masterKey);
        throw new Error(INVALID_MASTER_KEY_SIZE);
      }
      return masterKey;
    } finally {
      text.fill(0);
    }
  }

  /** The master key behind a password; in a legacy vault the password key is the master key. */
  async unlockWithPassword(password: string, config: VaultKeyConfig): Promise<Uint8Array> {
    const passwordKey = await this.derivePasswordKey(password, config.kdf);
    const keys = config.keys;
    if (!keys) return passwordKey;
    return withKey(passwordKey, (key) =>
      this.unwrapMasterKey({ ciphertext: keys.masterKeyEnc, nonce: keys.masterKeyNonce }, key),
    );
  }

  /** The master key behind a recovery key as typed (any case, surrounding spaces). */
  async unlockWithRecoveryKey(input: string, config: VaultKeyConfig): Promise<Uint8Array> {
    const keys = config.keys;
    if (!keys) throw new Error('Legacy vault does not support recovery key');
    const recoveryKey = parseRecoveryKey(input);
    if (recoveryKey === null) throw new Error(INVALID_RECOVERY_KEY);
    const { key } = await this.crypto.deriveKey(recoveryKey, keys.recoverySalt, kdfLimits(config.kdf.params));
    return withKey(key, (recoveryKeyKey) =>
      this.unwrapMasterKey(
        { ciphertext: keys.masterKeyByRecoveryEnc, nonce: keys.masterKeyByRecoveryNonce },
        recoveryKeyKey,
      ),
    );
  }

  /**
   * Whether `password` opens this vault to the master key in memory. Keys are
   * compared by fingerprint; an opening failure propagates.
   */
  async verifyPassword(password: string, config: VaultKeyConfig, masterKey: Uint8Array): Promise<boolean> {
    const expected = await this.crypto.hashKey(masterKey);
    const candidate = await this.unlockWithPassword(password, config);
    return withKey(candidate, async (key) => (await this.crypto.hashKey(key)) === expected);
  }

  /** Wraps the master key under a new password with a fresh salt: the `kdf` record and the password wrap. */
  async wrapForPassword(
    masterKey: Uint8Array,
    password: string,
    params: KdfParams,
  ): Promise<{ kdf: KdfRecord; masterKeyEnc: string; masterKeyNonce: string }> {
    const limits = kdfLimits(params);
    const { key, salt } = await this.crypto.deriveKey(password, undefined, limits);
    const sealed = await withKey(key, (passwordKey) => this.wrapMasterKey(masterKey, passwordKey));
    return {
      kdf: { alg: 'argon2id', salt, params: { ...params } },
      masterKeyEnc: sealed.ciphertext,
      masterKeyNonce: sealed.nonce,
    };
  }

  /** A new recovery key and salt, with the master key wrapped under it. */
  async wrapForRecovery(
    masterKey: Uint8Array,
    params: KdfParams,
  ): Promise<{ recoveryKey: string } & Pick<WrappedKeys, 'masterKeyByRecoveryEnc' | 'masterKeyByRecoveryNonce' | 'recoverySalt'>> {
    const recoveryKey = generateRecoveryKey();
    const recoverySalt = generateRecoverySalt();
    const { key } = await this.crypto.deriveKey(recoveryKey, recoverySalt, kdfLimits(params));
    const sealed = await withKey(key, (recoveryKeyKey) => this.wrapMasterKey(masterKey, recoveryKeyKey));
    return {
      recoveryKey,
      recoverySalt,
      masterKeyByRecoveryEnc: sealed.ciphertext,
      masterKeyByRecoveryNonce: sealed.nonce,
    };
  }

  /**
   * Keys of a new vault. The password key is derived with the same limits
   * that the `kdf` record stores, so the vault opens later with what it records.
   */
  async createVaultKeys(
    password: string,
    params: KdfParams = NEW_VAULT_KDF_PARAMS,
  ): Promise<{ kdf: KdfRecord; keys: WrappedKeys; masterKey: Uint8Array; recoveryKey: string }> {
    const masterKey = await this.crypto.generateKey();
    try {
      if (masterKey.length !== KEY_BYTES) throw new Error(INVALID_MASTER_KEY_SIZE);
      const { kdf, ...passwordWrap } = await this.wrapForPassword(masterKey, password, params);
      const { recoveryKey, ...recoveryWrap } = await this.wrapForRecovery(masterKey, params);
      return { kdf, keys: { ...passwordWrap, ...recoveryWrap }, masterKey, recoveryKey };
    } catch (error) {
      dropKey(masterKey);
      throw error;
    }
  }
}

export const vaultKeyring = new VaultKeyring();
