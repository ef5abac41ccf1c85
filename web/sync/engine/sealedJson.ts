// JSON sealed for sync's own files: sealed bytes (version byte, nonce,
// ciphertext) of the UTF-8 JSON text, under a key derived from the master
// key for each use (BLAKE2b keyed by the master key over the context name),
// so that a file of one kind can never be opened as another.
import { cryptoService, withKey } from '../../vault/crypto/cryptoService';
import { utf8Bytes } from '../../vault/repository/codec';
import { parseDecryptedJson } from '../../vault/repository/decryptedJson';

/** Key contexts: the device record in the bucket, and the two local files of a device. */
export const DEVICE_RECORD_CONTEXT = 'sync-device-record';
export const LEDGER_CONTEXT = 'sync-ledger';
export const CONFLICTS_CONTEXT = 'sync-conflicts';

async function withSubKey<T>(masterKey: Uint8Array, context: string, use: (key: Uint8Array) => Promise<T>): Promise<T> {
  return withKey(await cryptoService.deriveSubKey(masterKey, context), use);
}

export async function sealJson(value: unknown, masterKey: Uint8Array, context: string): Promise<Uint8Array> {
  const plaintext = utf8Bytes(JSON.stringify(value));
  try {
    return await withSubKey(masterKey, context, (key) => cryptoService.encryptBytes(plaintext, key));
  } finally {
    plaintext.fill(0);
  }
}

export async function openJson(sealed: Uint8Array, masterKey: Uint8Array, context: string): Promise<unknown> {
  return parseDecryptedJson(await withSubKey(masterKey, context, (key) => cryptoService.decryptBytes(sealed, key)));
}
