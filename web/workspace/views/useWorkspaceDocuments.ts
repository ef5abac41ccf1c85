// The documents of the tree as the workspace views need them: names and
// paths of live documents, and opening one in the editor.
import { computed } from 'vue';
import { useI18n } from 'vue-i18n';
import { useRouter } from 'vue-router';
import { useFilesStore } from '../../files/filesStore';
import { notify } from '../../shell/notifications';
import { categoryRoute, documentCategory } from './documentRoutes';

export function useWorkspaceDocuments() {
  const files = useFilesStore();
  const router = useRouter();
  const { t } = useI18n();

  /** Documents that exist and are out of the trash. */
  const liveDocIds = computed(() => files.liveDocumentIds);
  /** Live document id to its name, for labels. */
  const docNames = computed(() => new Map([...files.liveDocumentIds].map((id) => [id, files.getNodeById(id)?.name ?? id])));
  /** Live document id to its path (or name), for the item search. */
  const docPaths = computed(
    () => new Map([...files.liveDocumentIds].map((id) => { const node = files.getNodeById(id); return [id, node?.path || node?.name || id]; })),
  );
  /** Every document id the tree still holds, trashed ones included. */
  const existingDocIds = computed(() => new Set([...files.nodesById.values()].filter((node) => node.type === 'file').map((node) => node.id)));

  /** A document that is gone (purged, or not a document) warns instead of opening. */
  function documentOrWarn(id: string) {
    const node = files.getNodeById(id);
    if (!node || node.type !== 'file') {
      notify.warning(t('devWorkspace.associatedDocMissing'));
      return null;
    }
    return node;
  }

  async function openInEditor(id: string): Promise<void> {
    const node = documentOrWarn(id);
    if (!node) return;
    await files.setCurrentFile(node);
    const index = { byId: files.nodesById, children: files.childrenByParentId };
    await router.push(categoryRoute(documentCategory(index, node)));
  }

  return { liveDocIds, docNames, docPaths, existingDocIds, documentOrWarn, openInEditor };
}
