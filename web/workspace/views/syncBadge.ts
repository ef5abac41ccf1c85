// The sync badge of the workspace files: off unless the desktop host syncs
// with a complete S3 profile, else the state of the two workspace files.
import { WORKSPACE_DATA_FILE, WORKSPACE_META_FILE } from '../storage/workspaceFiles';

export const WORKSPACE_SYNC_PATHS = [WORKSPACE_META_FILE, WORKSPACE_DATA_FILE] as const;

export interface SyncProfile {
  enabled: boolean;
  syncEnabled: boolean;
  endpoint: string;
  region: string;
  accessKeyId: string;
  secretAccessKey: string;
  bucket: string;
}

/** A path's remote state as the sync engine reports it; a path without entry is "idle". */
export interface PathSyncState {
  state: 'idle' | 'pending' | 'syncing' | 'error';
  lastError?: string | null;
}

export type WorkspaceSyncStatus = 'disabled' | 'error' | 'syncing' | 'pending' | 'synced';

export interface WorkspaceSyncState {
  status: WorkspaceSyncStatus;
  /** The last error of a failed file. */
  hint?: string;
}

export interface SyncBadgeInput {
  hasNativeHost: boolean;
  hasVaultConfig: boolean;
  profile: SyncProfile;
  /** The states of the summary file and of the sealed file. */
  files: readonly PathSyncState[];
}

export function isWorkspaceSyncActive({ hasNativeHost, hasVaultConfig, profile }: SyncBadgeInput): boolean {
  const filled = [profile.endpoint, profile.region, profile.accessKeyId, profile.secretAccessKey, profile.bucket].every(
    (value) => value.trim() !== '',
  );
  return hasNativeHost && hasVaultConfig && profile.enabled && profile.syncEnabled && filled;
}

export function workspaceSyncState(input: SyncBadgeInput): WorkspaceSyncState {
  if (!isWorkspaceSyncActive(input)) return { status: 'disabled' };
  const failed = input.files.find((file) => file.state === 'error');
  if (failed) return { status: 'error', ...(failed.lastError ? { hint: failed.lastError } : {}) };
  if (input.files.some((file) => file.state === 'syncing')) return { status: 'syncing' };
  if (input.files.some((file) => file.state === 'pending')) return { status: 'pending' };
  return { status: 'synced' };
}
