// The manifest (plaintext of "manifest.enc"): document index, document tree
// and expanded folders, with its normalisation and version rules.
import type { RevisionClock } from '../../sync/revisionClock';
import type { SyncStamp } from '../../sync/revisionAncestry';
import { getDeviceId } from './deviceId';

export const MANIFEST_VERSION = 1;
export const MANIFEST_SCHEMA_VERSION = 2;

export interface DocumentEntry {
  /** "docs/d_<id>.enc", or "trash/d_<id>.enc" while in the trash. */
  file: string;
  updatedAt: number;
  revision: number;
  lastSyncedRevision: number;
  revisionId: string;
  parentRevisionId?: string;
  contentHash: string;
  lastWriterDeviceId: string;
  /** The document key sealed under the master key, sealed bytes as base64. */
  docKeyEnc: string;
  deleted?: boolean;
  deletedAt?: number;
  /** Remote sync: the clock of the revision, in a manifest as uploaded. */
  syncClock?: RevisionClock;
  /** Remote sync: the last revision both sides agreed on, in the local manifest. */
  syncBase?: SyncStamp;
}

export interface TreeNode {
  id: string;
  name: string;
  type: 'file' | 'folder';
  /** Absent for root category folders. */
  parentId?: string;
  path: string;
  /** ISO 8601. */
  createdAt: string;
  updatedAt: string;
  deletedAt?: string;
  originalParentId?: string;
  isFavorite?: boolean;
}

export interface AssetEntry {
  file: string;
  [field: string]: unknown;
}

export interface Manifest {
  version: number;
  schemaVersion: number;
  deviceId: string;
  nodes: TreeNode[];
  expandedFolders: string[];
  docs: Record<string, DocumentEntry>;
  assets: Record<string, AssetEntry>;
}

/** Plaintext of a document file. Only `content` is read back. */
export interface DocumentRecord {
  version: 1;
  meta: { title: string; updatedAt: number; createdAt?: number };
  content: string;
}

export function unsupportedManifestVersion(version: unknown): string {
  return `Unsupported manifest version: ${String(version)}`;
}

export function defaultEmptyManifest(): Manifest {
  return {
    version: MANIFEST_VERSION,
    schemaVersion: MANIFEST_SCHEMA_VERSION,
    deviceId: getDeviceId(),
    nodes: [],
    expandedFolders: [],
    docs: {},
    assets: {},
  };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Refuses a manifest of another format version; anything JSON can hold is accepted otherwise. */
export function checkManifestVersion(value: unknown): Record<string, unknown> {
  const version = isRecord(value) ? value.version : undefined;
  if (version !== MANIFEST_VERSION) throw new Error(unsupportedManifestVersion(version));
  return value as Record<string, unknown>;
}

/** Whether a version-checked manifest is stored in an older layout and must be upgraded. */
export function needsSchemaUpgrade(raw: Record<string, unknown>): boolean {
  return raw.schemaVersion !== MANIFEST_SCHEMA_VERSION;
}

/** Normalises a freshly parsed entry in place: every field it has is kept, missing ones are filled in. */
function normalizeEntry(id: string, entry: Record<string, unknown>, deviceId: string): DocumentEntry {
  if (typeof entry.revision !== 'number' || !(entry.revision >= 1)) entry.revision = 1;
  if (typeof entry.lastSyncedRevision !== 'number' || !(entry.lastSyncedRevision >= 0)) entry.lastSyncedRevision = 0;
  if (typeof entry.revisionId !== 'string' || !entry.revisionId) entry.revisionId = `legacy:${id}:${entry.revision}`;
  if (typeof entry.contentHash !== 'string') entry.contentHash = '';
  if (typeof entry.lastWriterDeviceId !== 'string' || !entry.lastWriterDeviceId) entry.lastWriterDeviceId = deviceId;
  return entry as unknown as DocumentEntry;
}

/**
 * The manifest in the current layout, with only its seven fields. Its entries
 * are the parsed ones, completed in place: pass what was just parsed.
 */
export function normalizeManifest(manifest: unknown): Manifest {
  const raw = isRecord(manifest) ? manifest : {};
  const deviceId = typeof raw.deviceId === 'string' && raw.deviceId ? raw.deviceId : getDeviceId();
  const docs: Record<string, DocumentEntry> = {};
  if (isRecord(raw.docs)) {
    for (const [id, entry] of Object.entries(raw.docs)) {
      if (isRecord(entry)) docs[id] = normalizeEntry(id, entry, deviceId);
    }
  }
  return {
    version: MANIFEST_VERSION,
    schemaVersion: MANIFEST_SCHEMA_VERSION,
    deviceId,
    nodes: Array.isArray(raw.nodes) ? (raw.nodes as TreeNode[]) : [],
    expandedFolders: Array.isArray(raw.expandedFolders) ? (raw.expandedFolders as string[]) : [],
    docs,
    assets: isRecord(raw.assets) ? (raw.assets as Record<string, AssetEntry>) : {},
  };
}
