// Where a search result opens: a document in the view of its root category.
import { DIARIES, NOTES, SNIPPETS, TRASH, type FileNode } from '../files/fileNodes';

const CATEGORY_ROUTES: Record<string, string> = {
  [NOTES]: '/docs/notes',
  [SNIPPETS]: '/docs/snippets',
  [DIARIES]: '/docs/diaries',
  [TRASH]: '/trash',
};

/** The root category of a node: the top of its parent chain (a broken or looping chain ends there). */
export function rootCategoryOf(node: Pick<FileNode, 'id' | 'parentId'>, nodeById: (id: string) => Pick<FileNode, 'id' | 'parentId'> | undefined): string {
  const seen = new Set<string>();
  let current = node;
  while (current.parentId && !seen.has(current.id)) {
    seen.add(current.id);
    const parent = nodeById(current.parentId);
    if (!parent) return current.parentId;
    current = parent;
  }
  return current.id;
}

/** The route of the document's root category; documents outside the categories open in the notes. */
export function documentRoute(node: Pick<FileNode, 'id' | 'parentId'>, nodeById: (id: string) => Pick<FileNode, 'id' | 'parentId'> | undefined): string {
  return CATEGORY_ROUTES[rootCategoryOf(node, nodeById)] ?? CATEGORY_ROUTES[NOTES]!;
}
