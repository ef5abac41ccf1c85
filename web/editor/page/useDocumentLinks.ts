// The editor page's ties to the workspace: what "@" can mention and where a
// mention leads, the related panel (a drawer in narrow windows), and the
// project a new document belongs to.
import { computed, ref, watch, type Ref } from 'vue';
import { useRouter } from 'vue-router';
import { useFilesStore } from '../../files/filesStore';
import { documentRoute } from '../../search/searchRoutes';
import { useWorkspaceStore } from '../../workspace/workspaceStore';
import type { MentionCandidate } from '../formatting/suggestions';
import { linkedProjectsOf, relatedItemsOf } from './relatedItems';

/** Below this window width the related panel is a drawer opened from the header. */
export const RELATED_DRAWER_MAX_WINDOW = 1220;

export function useDocumentLinks(documentId: Ref<string | null>, windowWidth: Ref<number>) {
  const files = useFilesStore();
  const workspace = useWorkspaceStore();
  const router = useRouter();

  const mentionCandidates = (): MentionCandidate[] => [
    ...files.files
      .filter((node) => node.type === 'file' && !node.deletedAt && node.id !== documentId.value)
      .map((node) => ({ kind: 'doc' as const, id: node.id, label: node.name.replace(/\.md$/i, '') })),
    ...workspace.projects.filter((project) => !project.archived).map((project) => ({ kind: 'project' as const, id: project.id, label: project.name })),
  ];

  async function openMention(target: { kind: 'doc' | 'project'; id: string }): Promise<void> {
    if (target.kind === 'project') {
      if (!workspace.projects.some((project) => project.id === target.id)) return;
      await workspace.setCurrentProject(target.id);
      await router.push('/dev-workspace');
      return;
    }
    const node = files.getNodeById(target.id);
    if (node?.type === 'file') await router.push({ path: documentRoute(node, files.getNodeById), query: { doc: node.id } });
  }

  const relatedCount = computed(() => {
    const id = documentId.value;
    if (!id) return 0;
    return relatedItemsOf(id, workspace.workspaceData).length + linkedProjectsOf(id, workspace.workspaceData).length;
  });
  const narrow = computed(() => windowWidth.value < RELATED_DRAWER_MAX_WINDOW);
  const drawerOpen = ref(false);
  // The drawer is for narrow windows only; it closes once the window is wide enough for the panel.
  watch(narrow, (now) => {
    if (!now) drawerOpen.value = false;
  });

  /** Links a document made from the page's shortcut to the current project, when the workspace shows one. */
  async function linkToCurrentProject(id: string): Promise<void> {
    const projectId = workspace.currentWorkspaceScope === 'project' ? workspace.currentProjectId : null;
    if (projectId) await workspace.addProjectDocumentLink({ projectId, documentId: id, relationType: 'note' });
  }

  return { mentionCandidates, openMention, relatedCount, narrow, drawerOpen, linkToCurrentProject };
}
