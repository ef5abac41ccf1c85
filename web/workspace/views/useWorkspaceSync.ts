// The sync state of the workspace files, for the page's badge and the dashboard.
import { computed } from 'vue';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { useSettingsStore } from '../../sync/settingsStore';
import { useVaultStore } from '../../vault/vaultStore';
import { WORKSPACE_SYNC_PATHS, workspaceSyncState, type PathSyncState } from './syncBadge';

export function useWorkspaceSync() {
  const settings = useSettingsStore();
  const vault = useVaultStore();
  return computed(() =>
    workspaceSyncState({
      hasNativeHost: runtimeBridge.runtime.hasNativeHost,
      hasVaultConfig: vault.vaultConfig !== null,
      profile: settings.s3Config,
      files: WORKSPACE_SYNC_PATHS.map((path): PathSyncState => vault.getRemoteSyncStatusForPath(path)),
    }),
  );
}
