// The editor page's views, the rows its tree shows and where a dragged row lands.
import { DIARIES, FAVORITES, NOTES, RECENT, SNIPPETS, TRASH, type FileNode } from '../../files/fileNodes';
import type { MovePosition } from '../../files/treeLogic';

export interface PageView {
  id: string;
  /** Catalogue key of the view's title. */
  titleKey: string;
  /** Flat views list documents; the others show the tree under `id`. */
  flat: boolean;
}

const CATEGORY_VIEWS: Record<string, string> = { notes: NOTES, snippets: SNIPPETS, diaries: DIARIES };
const TITLE_KEYS: Record<string, string> = {
  [NOTES]: 'sidebar.notes',
  [SNIPPETS]: 'sidebar.snippets',
  [DIARIES]: 'sidebar.diaries',
  [TRASH]: 'sidebar.trash',
  [RECENT]: 'sidebar.recent',
  [FAVORITES]: 'sidebar.favorites',
};

/** The view a route names; an unknown category counts as notes. */
export function viewForRoute(routeName: string | symbol | null | undefined, category: unknown): PageView {
  const id =
    routeName === 'RecentDocs'
      ? RECENT
      : routeName === 'FavoriteDocs'
        ? FAVORITES
        : routeName === 'TrashDocs'
          ? TRASH
          : (CATEGORY_VIEWS[String(category)] ?? NOTES);
  return { id, titleKey: TITLE_KEYS[id]!, flat: id === RECENT || id === FAVORITES };
}

export interface TreeRow {
  node: FileNode;
  depth: number;
}

/** The rows of the tree under `rootId`, children of open folders included, in display order. */
export function visibleRows(
  rootId: string,
  childrenOf: (id: string) => FileNode[],
  isOpen: (id: string) => boolean,
): TreeRow[] {
  const rows: TreeRow[] = [];
  const walk = (parentId: string, depth: number) => {
    for (const node of childrenOf(parentId)) {
      rows.push({ node, depth });
      if (node.type === 'folder' && isOpen(node.id)) walk(node.id, depth + 1);
    }
  };
  walk(rootId, 0);
  return rows;
}

/** The first document found depth-first under `rootId`. */
export function firstDocument(rootId: string, childrenOf: (id: string) => FileNode[]): FileNode | undefined {
  for (const node of childrenOf(rootId)) {
    if (node.type === 'file') return node;
    const inside = firstDocument(node.id, childrenOf);
    if (inside) return inside;
  }
  return undefined;
}

/** Top quarter: before; bottom quarter: after; between: inside a folder, after a document. */
export function dropPosition(offsetY: number, height: number, isFolder: boolean): MovePosition {
  if (offsetY < height / 4) return 'before';
  if (offsetY > (height * 3) / 4) return 'after';
  return isFolder ? 'inside' : 'after';
}

const MARKDOWN_SUFFIX = /\.md$/i;

/** A document's name as its title: without a trailing ".md" in any case. */
export function titleOf(name: string): string {
  return name.replace(MARKDOWN_SUFFIX, '');
}

/** The name a typed title renames to, or null when it keeps the current one. */
export function renameFromTitle(title: string, currentName: string): string | null {
  const trimmed = title.trim();
  return trimmed && trimmed !== titleOf(currentName) ? `${trimmed}.md` : null;
}

/** The export file name: the document name, with ".md" unless it already ends so (any case). */
export function markdownFileName(name: string): string {
  return MARKDOWN_SUFFIX.test(name) ? name : `${name}.md`;
}
