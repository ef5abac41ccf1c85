// Where a document of the tree opens in the editor: the route of its root
// category, or the trash when it lies there.
import { DIARIES, NOTES, SNIPPETS, type FileNode } from '../../files/fileNodes';
import { ancestorsOf, isInTrash, type TreeIndex } from '../../files/treeLogic';

export type DocumentCategory = 'notes' | 'snippets' | 'diaries' | 'trash' | 'other';

const CATEGORY_OF_ROOT: Record<string, DocumentCategory> = { [NOTES]: 'notes', [SNIPPETS]: 'snippets', [DIARIES]: 'diaries' };

export function documentCategory(index: TreeIndex, node: FileNode): DocumentCategory {
  if (isInTrash(index, node)) return 'trash';
  const top = ancestorsOf(index, node).at(-1) ?? node;
  return CATEGORY_OF_ROOT[top.id] ?? 'other';
}

/** The editor route of a category; documents outside the categories open under notes. */
export function categoryRoute(category: DocumentCategory): string {
  if (category === 'trash') return '/trash';
  if (category === 'snippets' || category === 'diaries') return `/docs/${category}`;
  return '/docs/notes';
}
