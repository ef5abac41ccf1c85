// Names of the files and folders inside a vault directory. Every path is
// relative to the vault root and uses "/" as separator.

export const VAULT_CONFIG_FILE = 'vault.json';
export const MANIFEST_FILE = 'manifest.enc';
/** Local only: the manifest's changes not yet saved into "manifest.enc". Never uploaded. */
export const MANIFEST_JOURNAL_FILE = 'manifest.journal';
export const DOCS_DIR = 'docs';
export const TRASH_DIR = 'trash';
export const ASSETS_DIR = 'assets';
export const LOCKS_DIR = 'locks';
export const BACKUPS_DIR = 'backups';
export const DEV_WORKSPACE_DIR = 'dev-workspace';
export const WORKSPACE_META_FILE = 'dev-workspace/meta.json';
export const WORKSPACE_DATA_FILE = 'dev-workspace/workspace.enc';
export const RESTORE_STAGING_DIR = '.restore-tmp';
/** Local only: what this device's sync knows (its ledger and its open conflicts), one file each per device. Never uploaded. */
export const SYNC_DIR = 'sync';
/** Local only: left by a restore, so that the first sync checks each document against the revision the manifest names. */
export const RESTORED_MARKER = `${SYNC_DIR}/restored.json`;

/** Made when a vault is created; "dev-workspace" and "backups" come later, when first needed. */
export const VAULT_DIRECTORIES = [DOCS_DIR, ASSETS_DIR, TRASH_DIR, LOCKS_DIR] as const;

/** The vault's own top-level entries: what a restore replaces; anything else in the folder is the user's. */
export const VAULT_TOP_LEVEL_ENTRIES = [
  VAULT_CONFIG_FILE,
  MANIFEST_FILE,
  DOCS_DIR,
  ASSETS_DIR,
  TRASH_DIR,
  LOCKS_DIR,
  DEV_WORKSPACE_DIR,
] as const;

export function docFilePath(docId: string): string {
  return `${DOCS_DIR}/d_${docId}.enc`;
}

const ATTACHMENT_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

/** Attachment ids are random UUIDs; anything else never names a file. */
export function isAttachmentId(id: unknown): id is string {
  return typeof id === 'string' && ATTACHMENT_ID.test(id);
}

/** How a document's content names an attachment: this prefix and the attachment's id. */
export const ATTACHMENT_SRC_PREFIX = 'zarel-attachment:';

const ATTACHMENT_SRC = /zarel-attachment:([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})/g;

export function attachmentSrc(id: string): string {
  return `${ATTACHMENT_SRC_PREFIX}${id}`;
}

/** Every attachment a document's content names, in whatever form the content has. */
export function attachmentIdsNamedIn(content: string): Set<string> {
  return new Set(Array.from(content.matchAll(ATTACHMENT_SRC), (match) => match[1]!));
}

export function attachmentFilePath(id: string): string {
  if (!isAttachmentId(id)) throw new Error('Invalid attachment id');
  return `${ASSETS_DIR}/a_${id}.enc`;
}

export function trashFilePath(docId: string): string {
  return `${TRASH_DIR}/d_${docId}.enc`;
}

/** The verbatim copy of a manifest taken before its schema is upgraded. */
export function manifestBackupPath(nowMs: number): string {
  return `${BACKUPS_DIR}/manifest-v1-${nowMs}.enc`;
}

export function restoreStagingDir(vaultId: string): string {
  return `${RESTORE_STAGING_DIR}/${vaultId}`;
}

/** The form under which local writes are remembered: "\\" separators read as "/". */
export function normalizeVaultPath(path: string): string {
  return path.replace(/\\/g, '/');
}

/** The folder holding `path` (split on either separator), or null for a top-level name. */
export function parentDirOf(path: string): string | null {
  const segments = path.split(/[\\/]/);
  segments.pop();
  const parent = segments.join('/');
  return parent === '' ? null : parent;
}
