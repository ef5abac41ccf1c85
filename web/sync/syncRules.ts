// The timing rules of sync scheduling and the names it gives: plain values
// and functions, so that the store's decisions can be checked on their own.
import { browserStorage } from '../runtime/browserStorage';

/** Typing within this period defers syncs; it is also the idle timer and the flush deferral. */
export const EDITOR_QUIET_MS = 15_000;
/** Watcher reports this soon after a file action of this page are its own echoes. */
export const LOCAL_ACTION_WINDOW_MS = 2_000;
/** Watcher reports for paths the repository wrote this recently are its own echoes. */
export const LOCAL_WRITE_WINDOW_MS = 5_000;
/** Least time between two pulls caused by the window getting focus. */
export const FOCUS_PULL_INTERVAL_MS = 60_000;
/** A sync the user started lasts at least this long before success shows. */
export const MINIMUM_FEEDBACK_MS = 1_000;
export const SUCCESS_DISPLAY_MS = 3_000;

export type SyncReason = 'manual' | 'current-file' | 'editor-idle' | 'watcher' | 'focus' | 'unlock';

/** Syncs the user asked for, or that run once typing stopped: never held back by typing. */
export const UNDEFERRED_REASONS: ReadonlySet<SyncReason> = new Set<SyncReason>(['manual', 'current-file', 'editor-idle']);

/** The files store's operations that count as this page's own file actions. */
export const LOCAL_FILE_ACTIONS: ReadonlySet<string> = new Set([
  'createFile',
  'createFolder',
  'deleteNode',
  'permanentlyDeleteNode',
  'moveToTrash',
  'restoreNode',
  'emptyTrash',
  'renameNode',
  'updateFileContent',
  'moveNode',
  'copyNode',
  'importFolder',
  'importFolderByPath',
  'saveToStorage',
  'initSampleData',
  'toggleFavorite',
]);

export interface SyncConfig {
  /** Watch the vault folder for changes made by other programs (local folder sync). */
  enabled: boolean;
  /** Handle those changes on their own, and sync at unlock and on window focus. */
  autoSync: boolean;
}

export const SYNC_CONFIG_KEY = 'zarel-sync-config';
export const LEGACY_SYNC_CONFIG_KEY = 'kesti-sync-config';

export function readSyncConfig(): SyncConfig {
  const stored = browserStorage.getJsonWithFallback<Record<string, unknown>>(SYNC_CONFIG_KEY, LEGACY_SYNC_CONFIG_KEY);
  return {
    enabled: typeof stored?.enabled === 'boolean' ? stored.enabled : true,
    autoSync: typeof stored?.autoSync === 'boolean' ? stored.autoSync : true,
  };
}

export function writeSyncConfig(config: SyncConfig): void {
  browserStorage.setJson(SYNC_CONFIG_KEY, { enabled: config.enabled, autoSync: config.autoSync });
}

export interface EditorActivity {
  activeFileId: string | null;
  lastActivityAt: number;
  pendingRemoteSync: boolean;
}

/** The editor counts as active while the open document is the one typed in, within the quiet period. */
export function isEditorActive(activity: EditorActivity, openFileId: string | null, now: number): boolean {
  return openFileId !== null && activity.activeFileId === openFileId && now - activity.lastActivityAt < EDITOR_QUIET_MS;
}

export function isFocusPullDue(lastFocusPullAt: number, now: number): boolean {
  return now - lastFocusPullAt >= FOCUS_PULL_INTERVAL_MS;
}

/**
 * The name of a copy that keeps the other side of a conflict: the name
 * without a trailing ".md" (any case), " (conflict ", the UTC date and time
 * to the minute, ").md".
 */
export function conflictCopyName(name: string, now: Date): string {
  const stamp = now.toISOString().slice(0, 16).replace('T', ' ');
  return `${name.replace(/\.md$/i, '')} (conflict ${stamp}).md`;
}

/** Progress of a whole-vault transfer: 5 while the total is unknown, else the share done, kept within 5–100. */
export function transferPercent(current: number, total: number): number {
  if (!(total > 0)) return 5;
  return Math.min(100, Math.max(5, Math.round((current / total) * 100)));
}

export type CloudSyncState = 'notConfigured' | 'available' | 'waitingUnlock' | 'enabled';

/** What the sync settings say about cloud sync. */
export function cloudSyncState(
  profile: { enabled: boolean; syncEnabled: boolean; endpoint: string; region: string; accessKeyId: string; secretAccessKey: string; bucket: string },
  hasNativeHost: boolean,
  unlocked: boolean,
): CloudSyncState {
  const fields = [profile.endpoint, profile.region, profile.accessKeyId, profile.secretAccessKey, profile.bucket];
  if (!hasNativeHost || !profile.enabled || fields.some((field) => !field.trim())) return 'notConfigured';
  if (!profile.syncEnabled) return 'available';
  return unlocked ? 'enabled' : 'waitingUnlock';
}

export type IndicatorState = 'conflicts' | 'failed' | 'saving' | 'syncing' | 'pending' | 'unsaved' | 'synced' | 'saved';

export interface IndicatorInput {
  remoteConflicts: number;
  syncError: boolean;
  /** The open document's path in the engine: "idle", "pending", "syncing" or "error". */
  remoteState: string;
  saving: boolean;
  syncing: boolean;
  unsaved: boolean;
  /** A sync just succeeded. */
  justSynced: boolean;
  /** The open document's upload waits while the user types. */
  deferred: boolean;
  /** Cloud sync is switched on for this vault: without it, a saved document has not been synced anywhere. */
  cloudSyncOn: boolean;
}

/** The editor's sync indicator: the first state that holds wins. */
export function indicatorState(input: IndicatorInput): IndicatorState {
  if (input.remoteConflicts > 0) return 'conflicts';
  if (input.syncError || input.remoteState === 'error') return 'failed';
  if (input.saving) return 'saving';
  if (input.syncing || input.remoteState === 'syncing') return 'syncing';
  if (input.remoteState === 'pending' && !input.deferred) return 'pending';
  if (input.unsaved) return 'unsaved';
  if (input.justSynced) return 'synced';
  return input.deferred || !input.cloudSyncOn ? 'saved' : 'synced';
}
