// The workspace page's local settings: the view mode and order of the item
// list and the templates chosen recently in the template picker.
import { browserStorage } from '../../runtime/browserStorage';

export const VIEW_MODE_KEY = 'zarel_dev_workspace_config_view_mode';
export const LEGACY_VIEW_MODE_KEY = 'kesti_dev_workspace_config_view_mode';
export const RECENT_TEMPLATES_KEY = 'dev-workspace:recent-templates';
export const RECENT_TEMPLATE_LIMIT = 8;

export type ViewMode = 'grid' | 'list';

export const SORT_MODE_KEY = 'zarel_dev_workspace_sort_mode';
export const SORT_MODES = ['default', 'name', 'recent', 'expiry'] as const;
export type SortMode = (typeof SORT_MODES)[number];

/** Anything unknown reads as "default" (the order the items were added in). */
export function readSortMode(): SortMode {
  const stored = browserStorage.getString(SORT_MODE_KEY);
  return (SORT_MODES as readonly (string | null)[]).includes(stored) ? (stored as SortMode) : 'default';
}

export function storeSortMode(mode: SortMode): void {
  browserStorage.setString(SORT_MODE_KEY, mode);
}

/** Anything but "list" reads as "grid". */
export function readViewMode(): ViewMode {
  return browserStorage.getStringWithFallback(VIEW_MODE_KEY, LEGACY_VIEW_MODE_KEY) === 'list' ? 'list' : 'grid';
}

export function storeViewMode(mode: ViewMode): void {
  browserStorage.setString(VIEW_MODE_KEY, mode);
}

/** The stored recent template ids that still name a template, at most eight. */
export function readRecentTemplates(exists: (id: string) => boolean): string[] {
  const stored = browserStorage.getJson<unknown>(RECENT_TEMPLATES_KEY);
  if (!Array.isArray(stored)) return [];
  const ids = stored.filter((id): id is string => typeof id === 'string' && exists(id));
  return [...new Set(ids)].slice(0, RECENT_TEMPLATE_LIMIT);
}

/** Puts a chosen template first in the recent list and stores the list. */
export function rememberTemplate(id: string, exists: (id: string) => boolean): string[] {
  const next = [id, ...readRecentTemplates(exists).filter((other) => other !== id)].slice(0, RECENT_TEMPLATE_LIMIT);
  browserStorage.setJson(RECENT_TEMPLATES_KEY, next);
  return next;
}

/** Templates the picker offers first when nothing was chosen yet. */
export const QUICK_TEMPLATE_IDS = [
  'database',
  'server',
  'project-website',
  'login-account',
  'access-credential',
  'ai-provider',
  'git-repository',
  'payment',
] as const;

/** The quick-access row: recent templates, then the usual ones, without repeats, at most eight. */
export function quickAccessIds(recent: readonly string[], exists: (id: string) => boolean): string[] {
  return [...new Set([...recent, ...QUICK_TEMPLATE_IDS])].filter(exists).slice(0, RECENT_TEMPLATE_LIMIT);
}
