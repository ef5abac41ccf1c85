// The documents the conflicts view lists: not deleted, with an open sync
// conflict, either with the file on disk or with the remote copy.
import { computed, type ComputedRef } from 'vue';
import type { FileNode } from '../../files/fileNodes';
import { useFilesStore } from '../../files/filesStore';
import { useSyncStore } from '../../sync/syncStore';
import { useVaultStore } from '../../vault/vaultStore';

export function useConflictedDocuments(): ComputedRef<FileNode[]> {
  const files = useFilesStore();
  const sync = useSyncStore();
  const vault = useVaultStore();
  return computed(() => {
    const ids = new Set([...sync.conflicts.keys(), ...vault.remoteSyncConflicts.keys()]);
    if (ids.size === 0) return [];
    return files.files.filter((node) => node.type === 'file' && !node.deletedAt && ids.has(node.id));
  });
}
