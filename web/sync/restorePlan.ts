// Which objects of a bucket make up a vault, and how the vaults found there
// are summarised. A restore takes only the vault's own files: its
// configuration, manifest, documents (live and in the trash), the files under
// "assets" and the two workspace files; never the revision copies, folder
// markers or anything else someone put under the vault's prefix.
import { VAULT_CONFIG_FILE, MANIFEST_FILE, WORKSPACE_DATA_FILE, WORKSPACE_META_FILE } from '../vault/layout/paths';

export const VAULTS_PREFIX = 'vaults/';

/** The folders under a vault's prefix that hold restorable files; "versions/" is not among them. */
export const RESTORED_FOLDERS = ['docs/', 'trash/', 'assets/', 'dev-workspace/'] as const;

export interface RemoteVaultSummary {
  vaultId: string;
  /** Objects a restore would bring. */
  fileCount: number;
  /** Newest modification among them (milliseconds), or null when none had a readable time. */
  lastModified: number | null;
}

export interface ListedObject {
  key: string;
  size: number | null;
  lastModified: string | null;
}

export interface RestoredObject {
  key: string;
  relativePath: string;
  lastModified: number | null;
}

/**
 * A vault id from the bucket names a staging folder: only ids made of
 * letters, digits, ".", "_" and "-" (not starting with ".") are taken.
 */
export function isRestorableVaultId(id: string): boolean {
  return /^[A-Za-z0-9_-][A-Za-z0-9._-]*$/.test(id);
}

export function vaultPrefixOf(vaultId: string): string {
  return `${VAULTS_PREFIX}${vaultId}/`;
}

/** The vault ids of the common prefixes of "vaults/" listed by "/". */
export function vaultIdsOfPrefixes(prefixes: readonly string[]): string[] {
  const ids = new Set<string>();
  for (const prefix of prefixes) {
    if (!prefix.startsWith(VAULTS_PREFIX)) continue;
    const id = prefix.slice(VAULTS_PREFIX.length).split('/')[0]!.trim();
    if (id) ids.add(id);
  }
  return [...ids];
}

const DOCUMENT_FILE = /^(?:docs|trash)\/d_[^/\\]+\.enc$/;

function isAssetFile(path: string): boolean {
  if (!path.startsWith('assets/') || path.includes('\\')) return false;
  const segments = path.slice('assets/'.length).split('/');
  return segments.every((segment) => segment !== '' && segment !== '.' && segment !== '..');
}

/** Whether a path under the vault's prefix is one of the vault's own files. */
export function isRestorablePath(relativePath: string): boolean {
  return (
    relativePath === VAULT_CONFIG_FILE ||
    relativePath === MANIFEST_FILE ||
    relativePath === WORKSPACE_META_FILE ||
    relativePath === WORKSPACE_DATA_FILE ||
    DOCUMENT_FILE.test(relativePath) ||
    isAssetFile(relativePath)
  );
}

function timeOf(lastModified: string | null): number | null {
  if (typeof lastModified !== 'string') return null;
  const time = Date.parse(lastModified);
  return Number.isNaN(time) ? null : time;
}

/** The vault's own objects among those listed under its prefix, each once, in listing order. */
export function restorableObjects(vaultId: string, listed: readonly ListedObject[]): RestoredObject[] {
  const prefix = vaultPrefixOf(vaultId);
  const seen = new Set<string>();
  const kept: RestoredObject[] = [];
  for (const object of listed) {
    if (!object.key.startsWith(prefix)) continue;
    const relativePath = object.key.slice(prefix.length);
    if (!isRestorablePath(relativePath) || seen.has(relativePath)) continue;
    seen.add(relativePath);
    kept.push({ key: object.key, relativePath, lastModified: timeOf(object.lastModified) });
  }
  return kept;
}

export function summarizeVault(vaultId: string, objects: readonly RestoredObject[]): RemoteVaultSummary {
  let lastModified: number | null = null;
  for (const object of objects) {
    if (object.lastModified !== null && (lastModified === null || object.lastModified > lastModified)) {
      lastModified = object.lastModified;
    }
  }
  return { vaultId, fileCount: objects.length, lastModified };
}

/** Newer first when both have a time and the times differ; otherwise by vault id. */
export function compareSummaries(a: RemoteVaultSummary, b: RemoteVaultSummary): number {
  if (a.lastModified !== null && b.lastModified !== null && a.lastModified !== b.lastModified) {
    return b.lastModified - a.lastModified;
  }
  return a.vaultId.localeCompare(b.vaultId);
}
