// What the sync engine's modules share: the vault and the remote they work
// between, the state held in memory for the session, the status of each
// path, and what sync changed in the local manifest and has yet to record.
// Every module takes this context; none keeps state of its own.
import { reactive } from 'vue';
import { createLogger } from '../../runtime/logger';
import { withKey } from '../../vault/crypto/cryptoService';
import type { Manifest } from '../../vault/layout/manifest';
import type { SyncManifestChanges } from '../../vault/repository/documentRepository';
import type { RemoteStore } from '../remoteStore';
import type { SyncStamp } from '../revisionAncestry';
import type { SyncStateStore } from '../syncStateStore';
import type { ConflictStore } from './conflictStore';
import type { DeviceRecord } from './deviceRecords';
import type { Ledger } from './ledger';
import type { RemoteWorkspace, WorkspaceAccess } from './workspaceSync';

export type SyncPathState = 'idle' | 'pending' | 'syncing' | 'error';

export interface PathSyncStatus {
  state: SyncPathState;
  lastError?: string;
  lastSyncedAt?: number;
  lastSyncedRevision?: number;
  lastQueuedAt?: number;
  lastQueuedRevision?: number;
}

/** May be asynchronous: the document merge loads the editor's schema when first needed. */
export type MergeFunction = (
  base: string,
  local: string,
  remote: string,
) => { merged: string; conflict: boolean } | Promise<{ merged: string; conflict: boolean }>;

export interface SyncVaultFiles {
  exists(relativePath: string): Promise<boolean>;
  mkdir(relativePath: string): Promise<void>;
  readText(relativePath: string): Promise<string>;
  readBinary(relativePath: string): Promise<Uint8Array>;
  writeText(relativePath: string, content: string): Promise<void>;
  writeBinaryBase64(relativePath: string, base64: string): Promise<void>;
  rename(fromRelativePath: string, toRelativePath: string): Promise<void>;
  delete(relativePath: string): Promise<void>;
}

/** What the engine needs of the vault: its state and the document repository's operations. */
export interface SyncVault {
  vaultId(): string | null;
  isUnlocked(): boolean;
  manifest(): Manifest | null;
  masterKey(): Uint8Array | null;
  files(): SyncVaultFiles;
  markLocalWrite(path: string): void;
  /** Makes durable what sync changed in the manifest in memory (entries replaced, stamped or removed, the tree). */
  recordSyncChanges(changes: SyncManifestChanges): Promise<void>;
  readDocumentContent(id: string): Promise<string>;
  /** Removes attachments from the vault, entries and files. */
  removeAttachments(ids: readonly string[]): Promise<void>;
  /** The attachments among `candidates` that no document of the vault names. */
  unnamedAttachments(candidates: Iterable<string>): Promise<string[]>;
  writeDocumentContent(
    id: string,
    title: string,
    content: string,
    options: { queueRemote: boolean; parentRevisionId?: string; expectRevisionId?: string; syncBase?: SyncStamp },
  ): Promise<void>;
  /**
   * Replaces a plain vault file (not queued for upload) by what `next` makes
   * of the text it holds now, null when there is none, with no other write of
   * the file in between; `next` giving null leaves it. Gives whether it wrote.
   */
  replaceVaultText(path: string, next: (current: string | null) => Promise<string | null>): Promise<boolean>;
  /** Runs `work` with no write of the document in progress. */
  runExclusive<T>(id: string, work: () => Promise<T>): Promise<T>;
  dropDocumentKey(id: string): void;
  /** Reads "vault.json" again after sync replaced it. */
  refreshVaultConfig(): Promise<void>;
}

/** What a round changed here, for the views to show it. */
export interface AppliedChanges {
  tree: boolean;
  documents: string[];
  workspace: boolean;
  config: boolean;
}

export interface SyncEngineOptions {
  vault: SyncVault;
  remote: RemoteStore;
  storage: () => import('../syncStateStore').SyncStateStorage;
  deviceId: () => string;
  /** How this device is named to the others ("Linux", "Windows", …). */
  deviceLabel: () => string;
  /** A native host, a loaded configuration, object storage and cloud sync switched on. */
  isActive: () => boolean;
  /** True while the user types and uploads wait. */
  shouldDeferFlush: () => boolean;
  /** Names the remote (endpoint and bucket): another name is another remote, checked afresh. */
  remoteTarget: () => string;
  isCriticalOperationActive: () => boolean;
  merge: MergeFunction;
  /** Told after a round changed something here that the views show. */
  onApplied?: (changes: AppliedChanges) => void;
}

/** The last remote manifest read or written, with its ETag: reading it again unchanged costs no body. */
export interface CachedManifest {
  manifest: Manifest;
  etag: string;
}

/** What the engine holds in memory for the session; a reset starts it anew. */
export interface EngineState {
  /** Raised by every reset: work begun before it leaves no state behind. */
  generation: number;
  remoteManifest: CachedManifest | null;
  /** Cleared when the service turns conditional writes down as unknown. */
  conditionalWrites: boolean;
  /** The other devices' records as last read, with their ETags. */
  records: Map<string, { record: DeviceRecord; etag: string | null }>;
  /** Whether the records were read in this session. */
  recordsRead: boolean;
  ledger: Ledger | null;
  /** The ledger as last written, without its update times: an unchanged one is not written again. */
  ledgerSaved: string | null;
  /** The workspace file in the bucket as last read or written, and whether it was read in this session. */
  remoteWorkspace: RemoteWorkspace | null;
  workspaceRead: boolean;
  /** The remote the knowledge held in memory belongs to. */
  knownTarget: string | null;
  stagingCounter: number;
  /** What sync changed in the local manifest and has not recorded yet: recorded at the end of each step. */
  noted: { documents: Set<string>; removed: Map<string, string>; tree: boolean; assets: Set<string> };
}

export function freshEngineState(generation = 0): EngineState {
  return {
    generation,
    remoteManifest: null,
    conditionalWrites: true,
    records: new Map(),
    recordsRead: false,
    ledger: null,
    ledgerSaved: null,
    remoteWorkspace: null,
    workspaceRead: false,
    knownTarget: null,
    stagingCounter: 0,
    noted: { documents: new Set(), removed: new Map(), tree: false, assets: new Set() },
  };
}

export interface SyncContext {
  options: SyncEngineOptions;
  vault: SyncVault;
  remote: RemoteStore;
  state: EngineState;
  stateStore: SyncStateStore;
  status: Map<string, PathSyncStatus>;
  conflicts: ConflictStore;
  workspace: WorkspaceAccess;
}

export const logger = createLogger('S3 Sync');

export function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function createStatusMap(): Map<string, PathSyncStatus> {
  return reactive(new Map<string, PathSyncStatus>());
}

export function vaultIdOf(context: SyncContext): string {
  const id = context.vault.vaultId();
  if (!id) throw new Error('Vault config unavailable');
  return id;
}

export function requireManifest(context: SyncContext): Manifest {
  const manifest = context.vault.manifest();
  if (!context.vault.isUnlocked() || !manifest) throw new Error('Vault is locked');
  return manifest;
}

export function canSync(context: SyncContext): boolean {
  const { vault } = context;
  return context.options.isActive() && vault.isUnlocked() && vault.manifest() !== null && vault.vaultId() !== null;
}

export function setStatus(context: SyncContext, path: string, changes: Partial<PathSyncStatus>): void {
  const current = context.status.get(path) ?? { state: 'idle' as const };
  context.status.set(path, { ...current, ...changes });
}

export function markSynced(context: SyncContext, path: string, revision?: number): void {
  const { lastError: _dropped, ...current } = context.status.get(path) ?? { state: 'idle' as const };
  context.status.set(path, {
    ...current,
    state: 'idle',
    lastSyncedAt: Date.now(),
    ...(revision !== undefined ? { lastSyncedRevision: revision } : {}),
  });
}

/** A sibling path for a file on its way in or out; ".tmp." keeps the watcher from reporting it. */
export function stagingPath(context: SyncContext, target: string): string {
  context.state.stagingCounter += 1;
  return `${target}.tmp.${Date.now()}${context.state.stagingCounter}`;
}

export function noteDocument(context: SyncContext, docId: string): void {
  context.state.noted.removed.delete(docId);
  context.state.noted.documents.add(docId);
}

export function noteRemoved(context: SyncContext, docId: string, file: string): void {
  context.state.noted.documents.delete(docId);
  context.state.noted.removed.set(docId, file);
}

/** Records what sync changed in the local manifest; kept for the next try when recording fails. */
export async function recordNoted(context: SyncContext): Promise<void> {
  const noted = context.state.noted;
  if (noted.documents.size === 0 && noted.removed.size === 0 && !noted.tree && noted.assets.size === 0) return;
  const changes = { documents: new Set(noted.documents), removed: new Map(noted.removed), tree: noted.tree, assets: new Set(noted.assets) };
  noted.documents.clear();
  noted.removed.clear();
  noted.tree = false;
  noted.assets.clear();
  try {
    await context.vault.recordSyncChanges(changes);
  } catch (error) {
    for (const id of changes.documents) if (!noted.removed.has(id)) noted.documents.add(id);
    for (const [id, file] of changes.removed) if (!noted.documents.has(id)) noted.removed.set(id, file);
    noted.tree ||= changes.tree;
    for (const id of changes.assets) noted.assets.add(id);
    throw error;
  }
}

/** Runs `use` with a copy of the master key that is zeroed afterwards. */
export async function withMasterKey<T>(context: SyncContext, use: (key: Uint8Array) => Promise<T>): Promise<T> {
  const key = context.vault.masterKey();
  if (!key) throw new Error('Vault is locked');
  return withKey(key.slice(), use);
}
