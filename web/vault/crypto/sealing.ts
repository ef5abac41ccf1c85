// The two encodings of sealed data. Sealed text sits inside JSON records;
// sealed bytes (version 1) are whole files and wrapped document keys.

export interface SealedText {
  nonce: string;
  ciphertext: string;
}

export const SEALED_BYTES_VERSION = 1;
export const NONCE_BYTES = 24;
export const KEY_BYTES = 32;

export const INVALID_BLOB = 'Invalid ciphertext blob';
export const UNSUPPORTED_VERSION = 'Unsupported ciphertext version';
/** Callers tell a wrong key or damaged data by this text, so every opening failure carries it. */
export const CANNOT_DECRYPT = 'ciphertext cannot be decrypted using that key';

export function packSealedBytes(nonce: Uint8Array, ciphertext: Uint8Array): Uint8Array {
  const sealed = new Uint8Array(1 + nonce.length + ciphertext.length);
  sealed[0] = SEALED_BYTES_VERSION;
  sealed.set(nonce, 1);
  sealed.set(ciphertext, 1 + nonce.length);
  return sealed;
}

/** Splits sealed bytes, refusing short or foreign blobs before any decryption. */
export function unpackSealedBytes(sealed: Uint8Array | null | undefined): { nonce: Uint8Array; ciphertext: Uint8Array } {
  if (!sealed || sealed.length < 1 + NONCE_BYTES) throw new Error(INVALID_BLOB);
  if (sealed[0] !== SEALED_BYTES_VERSION) throw new Error(UNSUPPORTED_VERSION);
  return { nonce: sealed.subarray(1, 1 + NONCE_BYTES), ciphertext: sealed.subarray(1 + NONCE_BYTES) };
}
