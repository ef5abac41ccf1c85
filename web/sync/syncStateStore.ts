// The local sync state of one vault in the host's key-value store, sealed
// under the master key. It holds no document text: which documents wait for
// upload is written in the manifest itself (each entry's agreed base), so the
// record stays small however much is queued, and losing it loses no edit.
// What sync knows of the tree and the workspace is in the ledger (a file of
// the vault folder, engine/ledger.ts): it is too large for this store.
import { createLogger } from '../runtime/logger';
import { cryptoService, withKey } from '../vault/crypto/cryptoService';
import { base64ToBytes, bytesToBase64, utf8Bytes, utf8Text } from '../vault/repository/codec';
import type { DocumentEntry } from '../vault/layout/manifest';
import type { SyncStamp } from './revisionAncestry';

export const SYNC_STATE_KEY_PREFIX = 'zarel-local-sync-state:';
export const LEGACY_SYNC_STATE_KEY_PREFIX = 'kesti-local-sync-state:';
const STATE_VERSION = 1;

export interface FileSyncState {
  /** Content hash of the file as both sides last agreed on it; empty when it never was. */
  baseContentHash: string;
  localContentHash: string;
  dirty: boolean;
  lastSyncedAt: number;
  /** The ETag of the remote copy as both sides agreed on it, when the service gives ETags. */
  remoteEtag?: string;
}

/**
 * A document purged here, with the revision both sides last agreed on
 * (null when it was never synced): the next sync publishes the purge. It is
 * recorded whether or not sync is on.
 */
export interface DeleteEntry {
  id: string;
  kind: 'delete';
  relativePath: string;
  docId?: string;
  purged?: SyncStamp | null;
  queuedAt: number;
}

export type OutboxEntry = DeleteEntry;

/** A sync that failed: when, what it was about, and why; the same failure again counts up. */
export interface SyncErrorEntry {
  at: number;
  message: string;
  /** The file it was about, when it was about one. */
  path?: string;
  /** How many times in a row it failed so; 1 when absent. */
  count?: number;
}

/** Failures kept in the log: the newest this many. */
export const SYNC_ERRORS_KEPT = 30;

export interface SyncState {
  version: typeof STATE_VERSION;
  vaultId: string;
  deviceId: string;
  lastPulledAt: number;
  lastPushedAt: number;
  /**
   * When the local tree last was the tree both sides agreed on, as earlier
   * versions of sync kept it: read once, when the ledger is started.
   */
  treeAgreedAt: number;
  /** When revision copies were last pruned. */
  lastPrunedAt: number;
  /** The endpoint and bucket everything above was agreed with; "" when not yet known. */
  remoteTarget: string;
  files: Record<string, FileSyncState>;
  outbox: OutboxEntry[];
  /** Objects of the bucket (vault-relative paths) left to delete: a purged document's files, the file a trash move left. */
  remoteDeletes: string[];
  /**
   * Remote revisions a pull is about to put in place, by document: a crash
   * between a file moving in and its entry being recorded leaves a file the
   * next start takes for an edit of this device; this tells it apart.
   */
  pendingTakes: Record<string, DocumentEntry>;
  /**
   * Merges about to be written, by document: the merged text's hash and what
   * the entry stands on once it is in. A crash after the text landed but
   * before its entry did leaves an entry the next start raised as a plain
   * edit of this device, on the old agreement; this puts the agreement back.
   */
  pendingMerges: Record<string, PendingMerge>;
  /**
   * Revisions a publishing round is about to name in the remote manifest, by
   * document, with the stamp they get there. A crash (or a lost answer) after
   * the manifest landed and before the agreement was recorded leaves the old
   * agreement here while the other devices build on the publication; this
   * tells the next round that the remote holds it.
   */
  pendingPublications: Record<string, SyncStamp>;
  errors: SyncErrorEntry[];
}

export interface PendingMerge {
  contentHash: string;
  parentRevisionId: string;
  syncBase: SyncStamp;
}

interface SealedRecord {
  version: number;
  vaultId: string;
  encrypted: true;
  payload: string;
}

export interface SyncStateStorage {
  getValue(key: string): Promise<unknown>;
  setValue(key: string, value: unknown): Promise<void>;
}

export interface SyncStateStoreOptions {
  storage: () => SyncStateStorage;
  masterKey: () => Uint8Array | null;
  vaultId: () => string;
  deviceId: () => string;
}

const logger = createLogger('S3 Sync');

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function freshState(vaultId: string, deviceId: string): SyncState {
  return {
    version: STATE_VERSION,
    vaultId,
    deviceId,
    lastPulledAt: 0,
    lastPushedAt: 0,
    treeAgreedAt: 0,
    lastPrunedAt: 0,
    remoteTarget: '',
    files: {},
    outbox: [],
    remoteDeletes: [],
    pendingTakes: {},
    pendingMerges: {},
    pendingPublications: {},
    errors: [],
  };
}

function readFiles(value: unknown): Record<string, FileSyncState> {
  const files: Record<string, FileSyncState> = {};
  if (!isObject(value)) return files;
  for (const [path, state] of Object.entries(value)) {
    if (!isObject(state)) continue;
    files[path] = {
      baseContentHash: typeof state.baseContentHash === 'string' ? state.baseContentHash : '',
      localContentHash: typeof state.localContentHash === 'string' ? state.localContentHash : '',
      dirty: state.dirty === true,
      lastSyncedAt: typeof state.lastSyncedAt === 'number' ? state.lastSyncedAt : 0,
      ...(typeof state.remoteEtag === 'string' ? { remoteEtag: state.remoteEtag } : {}),
    };
  }
  return files;
}

/**
 * Purges survive; document uploads and tree marks of a record written by an
 * earlier build are dropped, since the manifest says which documents wait
 * for upload and the ledger finds tree changes itself.
 */
function readOutbox(value: unknown): OutboxEntry[] {
  if (!Array.isArray(value)) return [];
  const outbox: OutboxEntry[] = [];
  for (const entry of value) {
    if (!isObject(entry) || typeof entry.relativePath !== 'string' || typeof entry.id !== 'string') continue;
    const queuedAt = typeof entry.queuedAt === 'number' ? entry.queuedAt : 0;
    if (entry.kind === 'delete') {
      outbox.push({
        id: entry.id,
        kind: 'delete',
        relativePath: entry.relativePath,
        ...(typeof entry.docId === 'string' ? { docId: entry.docId } : {}),
        ...(isObject(entry.purged) ? { purged: entry.purged as unknown as SyncStamp } : {}),
        queuedAt,
      });
    }
  }
  return outbox;
}

/** A stored record of this vault laid over a fresh one; null when it is not one. */
function overlay(value: unknown, vaultId: string, deviceId: string): SyncState | null {
  if (!isObject(value) || value.version !== STATE_VERSION || value.vaultId !== vaultId) return null;
  return {
    ...freshState(vaultId, typeof value.deviceId === 'string' && value.deviceId ? value.deviceId : deviceId),
    lastPulledAt: typeof value.lastPulledAt === 'number' ? value.lastPulledAt : 0,
    lastPushedAt: typeof value.lastPushedAt === 'number' ? value.lastPushedAt : 0,
    treeAgreedAt: typeof value.treeAgreedAt === 'number' ? value.treeAgreedAt : 0,
    lastPrunedAt: typeof value.lastPrunedAt === 'number' ? value.lastPrunedAt : 0,
    remoteTarget: typeof value.remoteTarget === 'string' ? value.remoteTarget : '',
    files: readFiles(value.files),
    outbox: readOutbox(value.outbox),
    remoteDeletes: Array.isArray(value.remoteDeletes) ? value.remoteDeletes.filter((path): path is string => typeof path === 'string') : [],
    pendingTakes: isObject(value.pendingTakes) ? (value.pendingTakes as Record<string, DocumentEntry>) : {},
    pendingMerges: isObject(value.pendingMerges) ? (value.pendingMerges as Record<string, PendingMerge>) : {},
    pendingPublications: isObject(value.pendingPublications) ? (value.pendingPublications as Record<string, SyncStamp>) : {},
    errors: Array.isArray(value.errors) ? value.errors.filter(isErrorEntry) : [],
  };
}

function isErrorEntry(value: unknown): value is SyncErrorEntry {
  return isObject(value) && typeof value.at === 'number' && typeof value.message === 'string';
}

/** Adds a failure to the log, newest first; a repeat of the newest one counts it up instead. */
export function logSyncError(state: SyncState, entry: SyncErrorEntry): void {
  const newest = state.errors[0];
  if (newest && newest.message === entry.message && newest.path === entry.path) {
    newest.at = entry.at;
    newest.count = (newest.count ?? 1) + 1;
    return;
  }
  state.errors.unshift(entry);
  if (state.errors.length > SYNC_ERRORS_KEPT) state.errors.length = SYNC_ERRORS_KEPT;
}

function isSealed(value: unknown): value is SealedRecord {
  return isObject(value) && value.encrypted === true && typeof value.payload === 'string';
}

interface Loaded {
  state: SyncState;
  /** False when a sealed record exists that could not be opened for lack of a key: it must not be overwritten. */
  savable: boolean;
}

export function createSyncStateStore(options: SyncStateStoreOptions) {
  let cached: Promise<Loaded> | null = null;
  let saving: Promise<void> = Promise.resolve();
  let generation = 0;

  const keyOf = (vaultId: string) => `${SYNC_STATE_KEY_PREFIX}${vaultId}`;

  /** Runs `use` with a copy of the master key that is zeroed afterwards; null without a key. */
  async function withMasterKey<T>(use: (key: Uint8Array) => Promise<T>): Promise<T | null> {
    const key = options.masterKey();
    return key ? withKey(key.slice(), use) : null;
  }

  function open(record: SealedRecord): Promise<unknown> {
    return withMasterKey(async (key) => {
      const plain = await cryptoService.decryptBytes(await base64ToBytes(record.payload), key);
      try {
        return JSON.parse(utf8Text(plain)) as unknown;
      } finally {
        plain.fill(0);
      }
    });
  }

  function seal(state: SyncState): Promise<SealedRecord | null> {
    return withMasterKey(async (key) => {
      const sealed = await cryptoService.encryptBytes(utf8Bytes(JSON.stringify(state)), key);
      return { version: STATE_VERSION, vaultId: state.vaultId, encrypted: true as const, payload: await bytesToBase64(sealed) };
    });
  }

  async function read(): Promise<Loaded> {
    const vaultId = options.vaultId();
    const deviceId = options.deviceId();
    const storage = options.storage();
    const key = keyOf(vaultId);
    const current = await storage.getValue(key);
    const legacyKey = `${LEGACY_SYNC_STATE_KEY_PREFIX}${vaultId}`;
    const stored = current ?? (await storage.getValue(legacyKey));
    if (stored === null || stored === undefined) return { state: freshState(vaultId, deviceId), savable: true };

    if (!isSealed(stored)) {
      // Written in the clear by an earlier build: keep what it queued, then
      // seal it over the plain one so no document text stays on disk.
      const state = overlay(stored, vaultId, deviceId) ?? freshState(vaultId, deviceId);
      const sealed = await seal(state);
      if (sealed) {
        await storage.setValue(key, sealed);
        if (current === null || current === undefined) await storage.setValue(legacyKey, null);
      }
      return { state, savable: true };
    }

    if (!options.masterKey()) return { state: freshState(vaultId, deviceId), savable: false };
    try {
      const state = overlay(await open(stored), vaultId, deviceId);
      if (state) return { state, savable: true };
      throw new Error('not a sync state of this vault');
    } catch (error) {
      // Never overwritten by an empty state: the unreadable record is kept aside.
      const aside = `${key}:unreadable:${Date.now()}`;
      logger.error(`Local sync state cannot be read; kept as ${aside}`, error);
      await storage.setValue(aside, stored);
      await storage.setValue(key, null);
      return { state: freshState(vaultId, deviceId), savable: true };
    }
  }

  async function load(): Promise<SyncState> {
    if (!cached) {
      const loading = read();
      cached = loading;
      loading.catch(() => {
        if (cached === loading) cached = null;
      });
    }
    return (await cached).state;
  }

  /**
   * Writes the state as it is when the write starts; without a master key it
   * stays in memory only, never in the clear. Writes run one after another.
   */
  function save(): Promise<void> {
    const pending = cached;
    const at = generation;
    const next = saving.then(async () => {
      if (!pending || at !== generation) return;
      const { state, savable } = await pending;
      if (!savable) return;
      const record = await seal(state);
      if (!record || at !== generation) return;
      await options.storage().setValue(keyOf(record.vaultId), record);
    });
    saving = next.catch(() => {});
    return next;
  }

  /** Forgets the cached state; saves begun before it are dropped. */
  function reset(): void {
    generation += 1;
    cached = null;
  }

  return { load, save, reset };
}

export type SyncStateStore = ReturnType<typeof createSyncStateStore>;
