// Per-folder sort settings of the tree and the sibling order they give.
import type { FileNode } from './fileNodes';

export const SORT_MODES = ['manual', 'updatedAt', 'type', 'name'] as const;
export type SortMode = (typeof SORT_MODES)[number];

/** The setting for views that belong to no single folder. */
export const ALL_VIEWS = '__all__';

export interface FileTreeViewConfig {
  sortMode: SortMode;
  foldersFirst: boolean;
}

export type FileTreeViewConfigs = Record<string, FileTreeViewConfig>;

/** An unknown sort mode reads as manual; a missing folders-first flag as true. */
export function normalizeViewConfig(value: unknown): FileTreeViewConfig {
  const raw = typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  const sortMode = (SORT_MODES as readonly unknown[]).includes(raw.sortMode) ? (raw.sortMode as SortMode) : 'manual';
  return { sortMode, foldersFirst: typeof raw.foldersFirst === 'boolean' ? raw.foldersFirst : true };
}

/** A stored map of settings; anything but a plain record reads as empty. */
export function normalizeViewConfigs(value: unknown): FileTreeViewConfigs {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  const configs: FileTreeViewConfigs = {};
  for (const [id, config] of Object.entries(value)) configs[id] = normalizeViewConfig(config);
  return configs;
}

const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

function extensionOf(node: FileNode): string {
  const dot = node.name.lastIndexOf('.');
  return node.type === 'file' && dot > 0 ? node.name.slice(dot + 1).toLowerCase() : '';
}

const comparators: Record<Exclude<SortMode, 'manual'>, (a: FileNode, b: FileNode) => number> = {
  name: (a, b) => collator.compare(a.name, b.name),
  // Newest first.
  updatedAt: (a, b) => b.updatedAt.getTime() - a.updatedAt.getTime(),
  // Folders, then documents grouped by extension, each group by name.
  type: (a, b) =>
    Number(a.type === 'file') - Number(b.type === 'file') ||
    collator.compare(extensionOf(a), extensionOf(b)) ||
    collator.compare(a.name, b.name),
};

/** Siblings in display order; "manual" keeps the list order. Sorting is stable. */
export function sortSiblings(siblings: readonly FileNode[], config: FileTreeViewConfig): FileNode[] {
  const sorted = config.sortMode === 'manual' ? [...siblings] : [...siblings].sort(comparators[config.sortMode]);
  if (!config.foldersFirst) return sorted;
  return [...sorted.filter((node) => node.type === 'folder'), ...sorted.filter((node) => node.type !== 'folder')];
}
