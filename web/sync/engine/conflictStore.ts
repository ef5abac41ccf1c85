// Open sync conflicts, kept across lock and restart in the local file
// "sync/conflicts-<device id>.enc" (never uploaded), and the versions that
// resolutions dropped, so that nothing chosen away is gone for good.
//
// File format: sealed bytes (version byte 1, 24-byte nonce, XChaCha20-
// Poly1305 ciphertext) under the sub-key "sync-conflicts" of the master key,
// of UTF-8 JSON {version: 1, vaultId, conflicts: [<conflict>], dropped:
// [{key, kind, label, value, droppedAt}]}; a conflict has the fields of
// `SyncConflict` below. Workspace conflicts are not stored: the workspace
// facts say which records are in conflict, on every device.
import { reactive } from 'vue';
import { SYNC_DIR } from '../../vault/layout/paths';
import { bytesToBase64 } from '../../vault/repository/codec';
import type { ConflictReason } from '../revisionAncestry';
import type { RecordKind } from '../workspaceFacts';
import { logger, withMasterKey, type SyncContext } from './engineContext';
import { CONFLICTS_CONTEXT, openJson, sealJson } from './sealedJson';

export const CONFLICT_WORKSPACE_RECORD = 'Workspace record changed on two devices';

export interface WorkspaceVersion {
  /** The record as that version has it; null for a removal. */
  value: unknown;
  /** When and on which device it was made. */
  at: number;
  device: string;
}

export interface SyncConflict {
  kind: 'document' | 'file' | 'workspace';
  /** The document's id; for a plain file its relative path; for a workspace record its key ("item:<id>", …). */
  docId: string;
  relativePath: string;
  localRevision: string;
  remoteRevision: string;
  localContent: string;
  remoteContent: string;
  detectedAt: number;
  reason: ConflictReason | typeof CONFLICT_WORKSPACE_RECORD;
  /** A workspace record: its kind and every version, the one shown first. */
  record?: { kind: RecordKind; id: string; versions: WorkspaceVersion[] };
}

/** A version a resolution chose away: a document's text or a workspace record. */
export interface DroppedVersion {
  key: string;
  kind: SyncConflict['kind'];
  /** The document's name or the record's, when it had one. */
  label: string;
  value: unknown;
  droppedAt: number;
}

/** Versions chosen away that are kept: the newest this many. */
const DROPPED_KEPT = 200;
const STORE_VERSION = 1;

export function conflictsPath(deviceId: string): string {
  return `${SYNC_DIR}/conflicts-${deviceId}.enc`;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function readConflict(value: unknown): SyncConflict | null {
  if (!isObject(value) || typeof value.docId !== 'string' || typeof value.reason !== 'string') return null;
  if (value.kind !== 'document' && value.kind !== 'file') return null;
  const text = (field: unknown) => (typeof field === 'string' ? field : '');
  return {
    kind: value.kind,
    docId: value.docId,
    relativePath: text(value.relativePath),
    localRevision: text(value.localRevision),
    remoteRevision: text(value.remoteRevision),
    localContent: text(value.localContent),
    remoteContent: text(value.remoteContent),
    detectedAt: typeof value.detectedAt === 'number' ? value.detectedAt : 0,
    reason: value.reason as SyncConflict['reason'],
  };
}

function readDropped(value: unknown): DroppedVersion | null {
  if (!isObject(value) || typeof value.key !== 'string' || typeof value.droppedAt !== 'number') return null;
  const kind = value.kind === 'workspace' || value.kind === 'file' ? value.kind : 'document';
  return { key: value.key, kind, label: typeof value.label === 'string' ? value.label : '', value: value.value, droppedAt: value.droppedAt };
}

export function createConflictStore() {
  /** Open conflicts by key; workspace ones are replaced by every round. */
  const open = reactive(new Map<string, SyncConflict>());
  const dropped = reactive<DroppedVersion[]>([]);
  let loadedFor: string | null = null;
  /** What the file holds now: an unchanged store is not written again. */
  let saved: string | null = null;

  /** The file's content for the conflicts and dropped versions held now. */
  function storedText(vaultId: string): string {
    const conflicts = [...open.values()].filter((conflict) => conflict.kind !== 'workspace');
    return JSON.stringify({ version: STORE_VERSION, vaultId, conflicts, dropped: [...dropped] });
  }

  /** Reads the stored conflicts of the open vault once per session. */
  async function load(context: SyncContext): Promise<void> {
    const vaultId = context.vault.vaultId();
    if (!vaultId || loadedFor === vaultId) return;
    loadedFor = vaultId;
    saved = null;
    const path = conflictsPath(context.options.deviceId());
    const files = context.vault.files();
    if (!(await files.exists(path))) {
      saved = storedText(vaultId);
      return;
    }
    try {
      const sealed = await files.readBinary(path);
      const stored = await withMasterKey(context, (key) => openJson(sealed, key, CONFLICTS_CONTEXT));
      if (!isObject(stored) || stored.version !== STORE_VERSION || stored.vaultId !== vaultId) return;
      for (const raw of Array.isArray(stored.conflicts) ? stored.conflicts : []) {
        const conflict = readConflict(raw);
        if (conflict && !open.has(conflict.docId)) open.set(conflict.docId, conflict);
      }
      dropped.splice(0, dropped.length, ...(Array.isArray(stored.dropped) ? stored.dropped.map(readDropped).filter((entry): entry is DroppedVersion => entry !== null) : []));
      saved = storedText(vaultId);
    } catch (error) {
      logger.error('Stored sync conflicts cannot be read; they are found again at the next sync', error);
    }
  }

  async function save(context: SyncContext): Promise<void> {
    const vaultId = context.vault.vaultId();
    if (!vaultId || loadedFor !== vaultId || !context.vault.masterKey()) return;
    const text = storedText(vaultId);
    if (text === saved) return;
    const sealed = await withMasterKey(context, (key) => sealJson(JSON.parse(text) as unknown, key, CONFLICTS_CONTEXT));
    const files = context.vault.files();
    await files.mkdir(SYNC_DIR);
    await files.writeBinaryBase64(conflictsPath(context.options.deviceId()), await bytesToBase64(sealed));
    saved = text;
  }

  function keepDropped(entry: Omit<DroppedVersion, 'droppedAt'>): void {
    dropped.unshift({ ...entry, droppedAt: Date.now() });
    if (dropped.length > DROPPED_KEPT) dropped.length = DROPPED_KEPT;
  }

  /** Sets the workspace conflicts to what the facts say now. */
  function setWorkspaceConflicts(conflicts: SyncConflict[]): void {
    for (const [key, conflict] of open) if (conflict.kind === 'workspace') open.delete(key);
    for (const conflict of conflicts) open.set(conflict.docId, conflict);
  }

  /** Forgets everything in memory (at lock); what is stored stays. */
  function forget(): void {
    open.clear();
    dropped.splice(0, dropped.length);
    loadedFor = null;
    saved = null;
  }

  return { open, dropped, load, save, keepDropped, setWorkspaceConflicts, forget };
}

export type ConflictStore = ReturnType<typeof createConflictStore>;
