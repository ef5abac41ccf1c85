// Sealing and opening a block's values with its block key. The key is fetched
// for each operation and zeroed right after: no block view holds key bytes.
import { cryptoService, withKey } from '../../../vault/crypto/cryptoService';
import type { SealedText } from '../../../vault/crypto/sealing';

/** What the blocks need of the vault store. */
export interface BlockKeySource {
  getBlockKey(blockId: string, docId?: string): Promise<Uint8Array>;
}

export const SEAL_ALGORITHM = 'XChaCha20-Poly1305';

/** A sealed value as the card blocks store it; both texts are empty until a value is sealed. */
export interface EncryptedValue {
  algorithm: string;
  nonce: string;
  ciphertext: string;
}

export function emptyEncryptedValue(): EncryptedValue {
  return { algorithm: SEAL_ALGORITHM, nonce: '', ciphertext: '' };
}

export function isSealed(value: { nonce?: unknown; ciphertext?: unknown } | null | undefined): value is SealedText {
  return typeof value?.nonce === 'string' && value.nonce !== '' && typeof value.ciphertext === 'string' && value.ciphertext !== '';
}

/** Seals `text` under the key of block `blockId` in document `docId` (the current document when absent). */
export async function sealForBlock(keys: BlockKeySource, blockId: string, text: string, docId?: string): Promise<SealedText> {
  return withKey(await keys.getBlockKey(blockId, docId), (key) => cryptoService.encrypt(text, key));
}

export async function openForBlock(keys: BlockKeySource, blockId: string, sealed: SealedText, docId?: string): Promise<string> {
  return withKey(await keys.getBlockKey(blockId, docId), (key) => cryptoService.decrypt(sealed, key));
}

/** Seals several values under one fetch of the key. */
export async function sealManyForBlock(keys: BlockKeySource, blockId: string, texts: string[]): Promise<SealedText[]> {
  return withKey(await keys.getBlockKey(blockId), (key) => Promise.all(texts.map((text) => cryptoService.encrypt(text, key))));
}

export async function openManyForBlock(keys: BlockKeySource, blockId: string, sealed: SealedText[]): Promise<string[]> {
  return withKey(await keys.getBlockKey(blockId), (key) => Promise.all(sealed.map((value) => cryptoService.decrypt(value, key))));
}

/** The sealed-text pair of a stored value, ready to open. */
export function sealedOf(value: EncryptedValue): SealedText {
  return { nonce: value.nonce, ciphertext: value.ciphertext };
}

export function encryptedValue(sealed: SealedText): EncryptedValue {
  return { algorithm: SEAL_ALGORITHM, nonce: sealed.nonce, ciphertext: sealed.ciphertext };
}
