// The manifest journal ("manifest.journal"): the manifest's changes since the
// stored "manifest.enc", sealed under a key derived from the master key. It is
// rewritten (atomically) after every change and removed once the manifest is
// saved, so it stays as small as the changes not yet in the manifest.
//
// A manifest is named by the nonce of its sealed bytes, which is random for
// every save. While a manifest save is under way the journal also holds the
// changes relative to the manifest being written (`next`), so whichever of the
// two is on disk after a crash, the journal says what to add to it.
import { cryptoService, withKey } from '../crypto/cryptoService';
import { toHex } from '../crypto/hex';
import { unpackSealedBytes } from '../crypto/sealing';
import { hasChanges, type ManifestChanges } from './manifestChanges';
import { utf8Bytes } from './codec';
import { parseDecryptedJson } from './decryptedJson';

export const JOURNAL_VERSION = 1;
export const JOURNAL_KEY_CONTEXT = 'manifest-journal';
/** The version of a vault that has no "manifest.enc". */
export const NO_MANIFEST = 'none';
export const UNREADABLE_JOURNAL = 'Manifest journal is not readable';

export interface JournalRecord {
  version: number;
  /** The manifest `changes` apply to. */
  base: string;
  changes: ManifestChanges;
  /** While a manifest save is under way: the manifest being written and the changes since it. */
  next?: { base: string; changes: ManifestChanges };
}

/** Names a stored manifest by the nonce of its sealed bytes; NO_MANIFEST without any. */
export function manifestVersionOf(sealed: Uint8Array | null): string {
  if (!sealed) return NO_MANIFEST;
  return toHex(unpackSealedBytes(sealed).nonce);
}

/** The changes to replay on the stored manifest of version `manifestVersion`; null when the journal is not about it. */
export function changesToReplay(record: JournalRecord, manifestVersion: string): ManifestChanges | null {
  if (record.base === manifestVersion) return record.changes;
  if (record.next?.base === manifestVersion) return record.next.changes;
  return null;
}

/** Whether a journal is worth keeping: a crash now would lose these changes without it. */
export function journalHoldsChanges(record: JournalRecord): boolean {
  return hasChanges(record.changes) || (record.next !== undefined && hasChanges(record.next.changes));
}

function journalKey(masterKey: Uint8Array): Promise<Uint8Array> {
  return cryptoService.deriveSubKey(masterKey, JOURNAL_KEY_CONTEXT);
}

export async function sealJournal(record: JournalRecord, masterKey: Uint8Array): Promise<Uint8Array> {
  const plaintext = utf8Bytes(JSON.stringify(record));
  try {
    return await withKey(await journalKey(masterKey), (key) => cryptoService.encryptBytes(plaintext, key));
  } finally {
    plaintext.fill(0);
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Opens a journal; one that cannot be opened or is not a journal of this version fails with a fixed text. */
export async function openJournal(sealed: Uint8Array, masterKey: Uint8Array): Promise<JournalRecord> {
  let value: unknown;
  try {
    const plaintext = await withKey(await journalKey(masterKey), (key) => cryptoService.decryptBytes(sealed, key));
    value = parseDecryptedJson(plaintext);
  } catch {
    throw new Error(UNREADABLE_JOURNAL);
  }
  if (!isRecord(value) || value.version !== JOURNAL_VERSION || typeof value.base !== 'string' || !isRecord(value.changes)) {
    throw new Error(UNREADABLE_JOURNAL);
  }
  return value as unknown as JournalRecord;
}
