// Sealing and opening a block's values with its block key. The key is fetched
// for each operation and zeroed right after: no block view holds key bytes.
import { cryptoService, withKey } from '../../../vault/crypto/cryptoService';
import type { SealedText } from '../../../vault/crypto/sealing';
import { DOCUMENT_NOT_FOUND } from '../../../vault/repository/documentRepository';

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
export async function sealManyForBlock(keys: BlockKeySource, blockId: string, texts: string[], docId?: string): Promise<SealedText[]> {
  return withKey(await keys.getBlockKey(blockId, docId), (key) => Promise.all(texts.map((text) => cryptoService.encrypt(text, key))));
}

export async function openManyForBlock(keys: BlockKeySource, blockId: string, sealed: SealedText[], docId?: string): Promise<string[]> {
  return withKey(await keys.getBlockKey(blockId, docId), (key) => Promise.all(sealed.map((value) => cryptoService.decrypt(value, key))));
}

export interface ResealedValues {
  values: EncryptedValue[];
  /** The plain value of each, empty for one that held none. */
  plain: string[];
}

/**
 * Opens `values` with the key of block `blockId` in document `from` and seals them again under
 * the current document's; values that hold nothing stay empty. A card copied from another
 * document moves to its new document's key this way, all values at once.
 */
export async function resealForBlock(keys: BlockKeySource, blockId: string, values: EncryptedValue[], from: string): Promise<ResealedValues> {
  const sealed = values.filter(isSealed);
  const opened = await openManyForBlock(keys, blockId, sealed.map(sealedOf), from);
  const resealed = await sealManyForBlock(keys, blockId, opened);
  const plain = new Map(sealed.map((value, index) => [value, opened[index]!]));
  const next = new Map(sealed.map((value, index) => [value, encryptedValue(resealed[index]!)]));
  return { values: values.map((value) => next.get(value) ?? value), plain: values.map((value) => plain.get(value) ?? '') };
}

/**
 * What a block says when its values cannot be opened: a block copied from a document that is no
 * longer in the vault (deleted for good) has no key left anywhere; anything else is `fallbackKey`.
 */
export function openFailureText(failure: unknown, t: (key: string) => string, fallbackKey: string): string {
  return failure instanceof Error && failure.message === DOCUMENT_NOT_FOUND ? t('editor.secret.sourceMissing') : t(fallbackKey);
}

/** The sealed-text pair of a stored value, ready to open. */
export function sealedOf(value: EncryptedValue): SealedText {
  return { nonce: value.nonce, ciphertext: value.ciphertext };
}

export function encryptedValue(sealed: SealedText): EncryptedValue {
  return { algorithm: SEAL_ALGORITHM, nonce: sealed.nonce, ciphertext: sealed.ciphertext };
}
