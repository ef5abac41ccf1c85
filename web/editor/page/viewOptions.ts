// The view options menu of a category view: the sort modes with the current
// one checked, and the folders-first switch, each as the change it makes.
import type { FileTreeViewConfig, SortMode } from '../../files/treeSort';

export interface ViewOption {
  id: string;
  labelKey: string;
  checked: boolean;
  change: Partial<FileTreeViewConfig>;
}

const SORT_LABELS: ReadonlyArray<[SortMode, string]> = [
  ['manual', 'editorPage.sortManual'],
  ['name', 'editorPage.sortName'],
  ['updatedAt', 'editorPage.sortUpdatedAt'],
  ['type', 'editorPage.sortType'],
];

export function viewOptions(config: FileTreeViewConfig): { sort: ViewOption[]; foldersFirst: ViewOption } {
  return {
    sort: SORT_LABELS.map(([mode, labelKey]) => ({
      id: `sort-${mode}`,
      labelKey,
      checked: config.sortMode === mode,
      change: { sortMode: mode },
    })),
    foldersFirst: {
      id: 'folders-first',
      labelKey: 'editorPage.foldersFirst',
      checked: config.foldersFirst,
      change: { foldersFirst: !config.foldersFirst },
    },
  };
}

/** The danger-toned question before the trash is emptied, in the interface language. */
export function emptyTrashQuestion(t: (key: string) => string) {
  return {
    title: t('editorPage.emptyTrash'),
    message: t('editorPage.emptyTrashConfirm'),
    confirmLabel: t('editorPage.emptyTrash'),
    tone: 'danger' as const,
  };
}
