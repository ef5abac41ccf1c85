// The editor page's views, the rows its tree shows and where a dragged row lands.
import { CONFLICTS, DIARIES, FAVORITES, NOTES, RECENT, SNIPPETS, TRASH, type FileNode } from '../../files/fileNodes';
import type { MovePosition } from '../../files/treeLogic';
import { sortSiblings, type FileTreeViewConfig } from '../../files/treeSort';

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
  [CONFLICTS]: 'sidebar.conflicts',
};
const FLAT_VIEWS = new Set([RECENT, FAVORITES, CONFLICTS]);

/** The view a route names; an unknown category counts as notes. */
export function viewForRoute(routeName: string | symbol | null | undefined, category: unknown): PageView {
  const id =
    routeName === 'RecentDocs'
      ? RECENT
      : routeName === 'FavoriteDocs'
        ? FAVORITES
        : routeName === 'TrashDocs'
          ? TRASH
          : routeName === 'ConflictDocs'
            ? CONFLICTS
            : (CATEGORY_VIEWS[String(category)] ?? NOTES);
  return { id, titleKey: TITLE_KEYS[id]!, flat: FLAT_VIEWS.has(id) };
}

export interface TreeRow {
  node: FileNode;
  depth: number;
  /** For folders: whether their children are shown. */
  open?: boolean;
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
      if (node.type !== 'folder') {
        rows.push({ node, depth });
        continue;
      }
      const open = isOpen(node.id);
      rows.push({ node, depth, open });
      if (open) walk(node.id, depth + 1);
    }
  };
  walk(rootId, 0);
  return rows;
}

/** The children of a folder in the order a view with `config` shows them. */
export function viewChildren(
  childrenOf: (id: string) => FileNode[],
  config: FileTreeViewConfig,
): (id: string) => FileNode[] {
  return (id) => sortSiblings(childrenOf(id), config);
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

/** The row focused after an arrow key: from none, the first or last row; clamped at the ends. */
export function focusAfterArrow(index: number, key: 'ArrowDown' | 'ArrowUp', count: number): number {
  if (count === 0) return -1;
  if (index < 0 || index >= count) return key === 'ArrowDown' ? 0 : count - 1;
  return Math.min(count - 1, Math.max(0, index + (key === 'ArrowDown' ? 1 : -1)));
}

/** Left padding of a row: the guide position of its depth, one step further for documents. */
export function rowIndent(depth: number, isFolder: boolean): number {
  return 14 + Math.max(depth - 1, 0) * 22 + (isFolder ? 0 : 22);
}

export interface FolderChoice {
  node: FileNode;
  depth: number;
}

/**
 * The folders under `rootId` a node can be copied or moved into, in tree
 * order; the node itself and everything inside it are left out.
 */
export function folderChoices(rootId: string, childrenOf: (id: string) => FileNode[], movingId: string): FolderChoice[] {
  const choices: FolderChoice[] = [];
  const walk = (parentId: string, depth: number) => {
    for (const node of childrenOf(parentId)) {
      if (node.type !== 'folder' || node.id === movingId) continue;
      choices.push({ node, depth });
      walk(node.id, depth + 1);
    }
  };
  walk(rootId, 0);
  return choices;
}

export interface TextStatistics {
  lines: number;
  words: number;
  characters: number;
}

/** The characters `\s` matches. */
function isWhiteSpace(code: number): boolean {
  return (
    (code >= 9 && code <= 13) ||
    code === 32 ||
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code: number) => code >= 0xdc00 && code <= 0xdfff;

/**
 * Lines, white-space separated words and characters (code points) of a
 * document's text; null when it is empty. One pass without copies: the text
 * of a long document is a megabyte.
 */
export function textStatistics(text: string): TextStatistics | null {
  if (!text) return null;
  let lines = 1;
  let words = 0;
  let characters = 0;
  let inWord = false;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === 10) lines += 1;
    if (!isLowSurrogate(code) || i === 0 || !isHighSurrogate(text.charCodeAt(i - 1))) characters += 1;
    const space = isWhiteSpace(code);
    if (!space && !inWord) words += 1;
    inWord = !space;
  }
  return { lines, words, characters };
}

export const PANE_WIDTH = { initial: 260, min: 220, max: 520 } as const;

/** A list pane width inside its limits; anything but a finite number reads as the default. */
export function clampPaneWidth(width: unknown): number {
  if (typeof width !== 'number' || !Number.isFinite(width)) return PANE_WIDTH.initial;
  return Math.round(Math.min(PANE_WIDTH.max, Math.max(PANE_WIDTH.min, width)));
}
