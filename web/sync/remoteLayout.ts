// Where a vault's files live in the bucket: every vault file under
// "vaults/<vault id>/" at its relative path, and an immutable copy of every
// published document revision under "versions/docs/<document id>/".

const VERSIONS_DIR = 'versions/docs';

export function vaultPrefix(vaultId: string): string {
  return `vaults/${vaultId}/`;
}

export function objectKey(vaultId: string, relativePath: string): string {
  return `${vaultPrefix(vaultId)}${relativePath.replace(/\\/g, '/')}`;
}

/** A revision id as it appears in a key: "\\", "/", ":" and white space become "_". */
function revisionKeyPart(revisionId: string): string {
  return revisionId.replace(/[\\/:\s]/g, '_');
}

export function versionsPrefix(vaultId: string, docId: string): string {
  return `${vaultPrefix(vaultId)}${VERSIONS_DIR}/${docId}/`;
}

export function versionObjectKey(vaultId: string, docId: string, revisionId: string): string {
  return `${versionsPrefix(vaultId, docId)}${revisionKeyPart(revisionId)}.enc`;
}

/** Document ids from a remote manifest name files and keys: only plain ones are taken. */
export function isSafeDocumentId(docId: string): boolean {
  return /^[A-Za-z0-9_-]{1,128}$/.test(docId);
}

/** The document a document file belongs to ("docs/d_<id>.enc" or "trash/d_<id>.enc"), or null. */
export function documentIdOfPath(relativePath: string): string | null {
  const match = /^(?:docs|trash)\/d_(.+)\.enc$/.exec(relativePath.replace(/\\/g, '/'));
  return match ? match[1]! : null;
}

export interface VersionKey {
  /** The revision as written in the key. */
  keyPart: string;
  /** Milliseconds since the epoch when the revision was made, or null for an id without a time. */
  time: number | null;
  /** The device that made it, or null. */
  device: string | null;
}

/** Reads "<ms>_<device>_<uuid>.enc", the key form of a revision id made by this app. */
export function parseVersionKey(prefix: string, key: string): VersionKey | null {
  if (!key.startsWith(prefix) || !key.endsWith('.enc')) return null;
  const keyPart = key.slice(prefix.length, -'.enc'.length);
  if (!keyPart || keyPart.includes('/')) return null;
  const parts = keyPart.split('_');
  const timed = parts.length === 3 && /^\d+$/.test(parts[0]!) && parts[1] !== '';
  return { keyPart, time: timed ? Number(parts[0]) : null, device: timed ? parts[1]! : null };
}
