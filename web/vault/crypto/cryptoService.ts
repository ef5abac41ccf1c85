import { fromHex, toHex } from './hex';
import { defaultKdfRunner, type KdfRunner } from './kdfRunner';
import {
  CANNOT_DECRYPT,
  KEY_BYTES,
  packSealedBytes,
  unpackSealedBytes,
  type SealedText,
} from './sealing';
import { loadSodium, type Sodium } from './sodium';
import type { KdfLimits } from './argon2';

export interface DerivedKey {
  key: Uint8Array;
  /** The salt used, as hexadecimal. */
  salt: string;
}

export interface KdfLimitsInput {
  opslimit?: unknown;
  memlimit?: unknown;
}

const SALT_BYTES = 16;

/** Overwrites key bytes with zeros; callers drop every key through this. */
export function dropKey(key: Uint8Array | null | undefined): void {
  key?.fill(0);
}

/** Runs `use` with `key`, dropping the key afterwards whatever happens. */
export async function withKey<T>(key: Uint8Array, use: (key: Uint8Array) => T | Promise<T>): Promise<T> {
  try {
    return await use(key);
  } finally {
    dropKey(key);
  }
}

/**
 * All of the vault's cryptography over libsodium. Holds no keys of its own:
 * every key it gives out belongs to the caller, who drops it with `dropKey`.
 */
export class CryptoService {
  constructor(private readonly runKdf: KdfRunner = defaultKdfRunner()) {}

  /** Loaded on first use (see preloadSodium); a failure surfaces from every operation. */
  private get sodium(): Promise<Sodium> {
    return loadSodium();
  }

  async init(): Promise<void> {
    await this.sodium;
  }

  /** libsodium's interactive limits: what a derivation without limits uses. */
  async defaultLimits(): Promise<KdfLimits> {
    const sodium = await this.sodium;
    return { opslimit: sodium.crypto_pwhash_OPSLIMIT_INTERACTIVE, memlimit: sodium.crypto_pwhash_MEMLIMIT_INTERACTIVE };
  }

  /** Argon2id of `password`; without a salt a fresh one is drawn and returned. */
  async deriveKey(password: string, saltHex?: string, limits?: KdfLimitsInput): Promise<DerivedKey> {
    const sodium = await this.sodium;
    const salt = saltHex === undefined ? sodium.randombytes_buf(SALT_BYTES) : sodium.from_hex(saltHex);
    const defaults = await this.defaultLimits();
    const key = await this.runKdf({
      password: sodium.from_string(password),
      salt,
      opslimit: typeof limits?.opslimit === 'number' ? limits.opslimit : defaults.opslimit,
      memlimit: typeof limits?.memlimit === 'number' ? limits.memlimit : defaults.memlimit,
    });
    return { key, salt: sodium.to_hex(salt) };
  }

  /** Keyed BLAKE2b of the context text under the parent key. */
  async deriveSubKey(parentKey: Uint8Array, context: string): Promise<Uint8Array> {
    const sodium = await this.sodium;
    return sodium.crypto_generichash(KEY_BYTES, sodium.from_string(context), parentKey);
  }

  /** Unkeyed BLAKE2b fingerprint as lowercase hexadecimal. */
  async hashKey(bytes: Uint8Array): Promise<string> {
    const sodium = await this.sodium;
    return sodium.to_hex(sodium.crypto_generichash(KEY_BYTES, bytes, null));
  }

  async generateKey(): Promise<Uint8Array> {
    const sodium = await this.sodium;
    return sodium.crypto_aead_xchacha20poly1305_ietf_keygen();
  }

  async encrypt(plaintext: string | Uint8Array, key: Uint8Array): Promise<SealedText> {
    const sodium = await this.sodium;
    const bytes = typeof plaintext === 'string' ? sodium.from_string(plaintext) : plaintext;
    try {
      const { nonce, ciphertext } = this.seal(sodium, bytes, key);
      return { nonce: toHex(nonce), ciphertext: toHex(ciphertext) };
    } finally {
      if (bytes !== plaintext) bytes.fill(0);
    }
  }

  async decrypt(sealed: SealedText, key: Uint8Array): Promise<string> {
    const sodium = await this.sodium;
    const bytes = this.openText(sodium, sealed, key);
    try {
      return sodium.to_string(bytes);
    } finally {
      bytes.fill(0);
    }
  }

  /** Opens sealed text to bytes, for plaintexts that must be overwritten afterwards. */
  async decryptToBytes(sealed: SealedText, key: Uint8Array): Promise<Uint8Array> {
    return this.openText(await this.sodium, sealed, key);
  }

  async encryptBytes(plaintext: Uint8Array, key: Uint8Array): Promise<Uint8Array> {
    const sodium = await this.sodium;
    const { nonce, ciphertext } = this.seal(sodium, plaintext, key);
    return packSealedBytes(nonce, ciphertext);
  }

  async decryptBytes(sealed: Uint8Array, key: Uint8Array): Promise<Uint8Array> {
    const sodium = await this.sodium;
    const { nonce, ciphertext } = unpackSealedBytes(sealed);
    return this.open(sodium, ciphertext, nonce, key);
  }

  private seal(sodium: Sodium, plaintext: Uint8Array, key: Uint8Array) {
    const nonce = sodium.randombytes_buf(sodium.crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    const ciphertext = sodium.crypto_aead_xchacha20poly1305_ietf_encrypt(plaintext, null, null, nonce, key);
    return { nonce, ciphertext };
  }

  private openText(sodium: Sodium, sealed: SealedText, key: Uint8Array): Uint8Array {
    let nonce: Uint8Array;
    let ciphertext: Uint8Array;
    try {
      nonce = fromHex(sealed.nonce);
      ciphertext = fromHex(sealed.ciphertext);
    } catch {
      // Malformed hexadecimal is damaged data, reported like any other.
      throw new Error(CANNOT_DECRYPT);
    }
    return this.open(sodium, ciphertext, nonce, key);
  }

  /** Every failure here, bad lengths included, reads as a wrong key or damaged data. */
  private open(sodium: Sodium, ciphertext: Uint8Array, nonce: Uint8Array, key: Uint8Array): Uint8Array {
    try {
      return sodium.crypto_aead_xchacha20poly1305_ietf_decrypt(null, ciphertext, null, nonce, key);
    } catch {
      throw new Error(CANNOT_DECRYPT);
    }
  }
}

export const cryptoService = new CryptoService();
