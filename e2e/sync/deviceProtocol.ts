// Messages between a two-device test and one device process (deviceMain.ts).
import type { S3Config } from '../../web/runtime/hostTypes';
import type { DocumentEntry, TreeNode } from '../../web/vault/layout/manifest';
import type { WorkspaceData } from '../../web/workspace/model/types';
import type { RevisionRetention } from '../../web/sync/revisionRetention';
import type { SyncErrorEntry } from '../../web/sync/syncStateStore';
import type {
  DocumentRevision,
  DroppedVersion,
  PathSyncStatus,
  PruneReport,
  SyncConflict,
  TransferProgress,
  TransferReport,
} from '../../web/sync/syncEngine';

export type DeviceS3Config = S3Config & { enabled: boolean; syncEnabled: boolean };

export interface DeviceCommands {
  /** A new vault in a fresh folder: gives what another device needs to join it. */
  create: { args: { s3: DeviceS3Config }; result: { masterKeyHex: string; configText: string } };
  /** The same vault in a fresh folder of this device, with nothing in it yet. */
  join: { args: { s3: DeviceS3Config; masterKeyHex: string; configText: string }; result: null };
  setSyncEnabled: { args: { enabled: boolean }; result: null };
  /** Writes a document and, when it has no node yet, puts one under the notes folder. */
  write: { args: { id: string; content: string; title?: string }; result: null };
  read: { args: { id: string }; result: string };
  /** Replaces the paragraph that starts with `prefix` by `prefix` + `text`, in what the document holds when it is written. */
  editPart: { args: { id: string; prefix: string; text: string }; result: null };
  /** Seals `text` (as an attachment's bytes) into the vault: gives the attachment's id. */
  addAttachment: { args: { text: string }; result: string };
  /** The attachment's bytes as text; null when this device cannot open it. */
  readAttachment: { args: { id: string }; result: string | null };
  trash: { args: { id: string }; result: null };
  purge: { args: { id: string }; result: null };
  rename: { args: { id: string; name: string }; result: null };
  /** A folder under the notes folder, or under `parentId`. */
  makeFolder: { args: { id: string; name: string; parentId?: string }; result: null };
  move: { args: { id: string; parentId: string }; result: null };
  /** Kills the bridge (SIGKILL) and drops everything the device held in memory, as a crash of the app would. */
  crash: { args: Record<string, never>; result: null };
  /** Starts a flush and crashes `afterMs` later, whatever the flush is doing then. */
  crashDuringFlush: { args: { afterMs: number }; result: null };
  /**
   * Starts a pull or a flush and crashes as soon as a host command
   * (`area`.`operation`, e.g. vault "rename" or s3 "uploadVaultFile") naming
   * `target` (a vault path, or the end of an object key) is done: that landed,
   * nothing after it did.
   */
  crashAfterHostCall: { args: { during: 'pull' | 'flush'; area: 'vault' | 's3'; operation: string; target: string }; result: null };
  /** Pulls, and saves `data` as this device's workspace (as the app's workspace does) just as the pull checks the file before writing it. */
  pullWhileSavingWorkspace: { args: { data: WorkspaceData }; result: null };
  /** Pulls, and writes `content` into document `id` (as an editor does) just as a merge of the pull has read the local side. */
  pullWhileEditing: { args: { id: string; content: string }; result: null };
  /** Starts the app again after a crash: the same machine, the same vault folder, the journal replayed. */
  restart: { args: { syncEnabled?: boolean }; result: null };
  flush: { args: Record<string, never>; result: null };
  pull: { args: Record<string, never>; result: null };
  syncNow: { args: Record<string, never>; result: null };
  resolve: { args: { id: string; choice: 'local' | 'remote' | number }; result: null };
  /** Writes a plain vault file (a workspace file) the way the repository does, queued for upload. */
  writeText: { args: { path: string; text: string }; result: null };
  readText: { args: { path: string }; result: string | null };
  /** The files of one folder of the vault, as vault-relative paths. */
  listVaultFiles: { args: { under: string }; result: string[] };
  /** Writes the workspace (sealed, as the workspace store does it), queued for upload. */
  writeWorkspace: { args: { data: WorkspaceData }; result: null };
  /** The workspace as its sealed file holds it; null when there is none. */
  readWorkspace: { args: Record<string, never>; result: WorkspaceData | null };
  uploadAll: { args: Record<string, never>; result: TransferOutcomeReport };
  downloadAll: { args: Record<string, never>; result: TransferOutcomeReport };
  history: { args: { id: string }; result: DocumentRevision[] };
  readRevision: { args: { id: string; revision: string }; result: string };
  restoreRevision: { args: { id: string; revision: string }; result: null };
  prune: { args: RevisionRetention; result: PruneReport };
  pruneIfDue: { args: Record<string, never>; result: PruneReport | null };
  /**
   * Restores the vault from the bucket into a fresh folder, with no vault open here: gives the files restored.
   * With the master key, the restored vault is opened here afterwards, as after an unlock.
   */
  restore: { args: { s3: DeviceS3Config; vaultId: string; masterKeyHex?: string }; result: number };
  /** Writes `count` documents of about `bytes` bytes each (ids "doc-0"…), with their nodes. */
  seed: { args: { count: number; bytes: number }; result: null };
  /** Bytes that crossed between this device's page code and its host so far. */
  bridgeTraffic: { args: Record<string, never>; result: { toHost: number; fromHost: number } };
  /**
   * Copies the vault folder to `to` once every write asked for has landed, while nothing else runs here.
   * The devices' vaults keep their master key in memory only: the copy's "vault.json" wraps it under `password`.
   */
  copyVault: { args: { to: string; password: string }; result: null };
  /** Downloads every object under this vault's prefix into the folder `to`, at its key after the prefix; "vault.json" as for copyVault. */
  copyBucket: { args: { to: string; password: string }; result: number };
  /** Keys of the bucket under this vault's prefix followed by `under`. */
  listKeys: { args: { under: string }; result: string[] };
  /** The document's entry in the remote manifest as it is now; null when it has none. */
  remoteEntry: { args: { id: string }; result: DocumentEntry | null };
  /** The sync state as stored in the host's key-value store, as text. */
  storedState: { args: Record<string, never>; result: string };
  snapshot: { args: Record<string, never>; result: DeviceSnapshot };
  /** Closes the vault and its bridge; the process waits for the next one. */
  close: { args: Record<string, never>; result: null };
}

/** A whole-vault transfer as the test sees it: its report, or the partial one it failed with. */
export interface TransferOutcomeReport {
  report: TransferReport;
  partial: boolean;
  progress: TransferProgress[];
}

export interface DeviceSnapshot {
  docs: Record<string, DocumentEntry>;
  nodes: TreeNode[];
  conflicts: SyncConflict[];
  status: Record<string, PathSyncStatus>;
  /** The versions conflict resolutions dropped, kept on the device. */
  dropped: DroppedVersion[];
  /** The device's log of failed syncs, newest first. */
  errors: SyncErrorEntry[];
  deviceId: string;
  vaultRoot: string;
}

export type DeviceCommand = keyof DeviceCommands;

export interface DeviceRequest<C extends DeviceCommand = DeviceCommand> {
  id: number;
  command: C;
  args: DeviceCommands[C]['args'];
}

export type DeviceReply = { id: number; ok: true; result: unknown } | { id: number; ok: false; error: string };
