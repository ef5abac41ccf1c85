// The dashboard's lists and counts, from the workspace, the document tree and
// the sync state.
import { ITEM_TYPES, type Project, type ProjectDocumentLink, type WorkspaceData, type WorkspaceItem } from '../model/types';
import type { WorkspaceSyncState } from './syncBadge';

export const RECENT_PROJECT_LIMIT = 6;
export const RECENT_ITEM_LIMIT = 8;
export const RECENT_DOCUMENT_LIMIT = 8;
export const ATTENTION_LIMIT = 6;
export const MODULE_DISTRIBUTION_LIMIT = 8;

export interface ProjectCard {
  project: Project;
  itemCount: number;
  linkCount: number;
}

/** Up to six live projects in recent order; without recent ones, the first six live projects. */
export function recentProjects(data: WorkspaceData, recentIds: readonly string[]): ProjectCard[] {
  const live = data.projects.filter((project) => !project.archived);
  const byId = new Map(live.map((project) => [project.id, project]));
  const recent = recentIds.map((id) => byId.get(id)).filter((project): project is Project => project !== undefined);
  const chosen = (recent.length > 0 ? recent : live).slice(0, RECENT_PROJECT_LIMIT);
  return chosen.map((project) => ({
    project,
    itemCount: (data.projectItems[project.id] ?? []).length,
    linkCount: data.projectDocumentLinks.filter((link) => link.projectId === project.id).length,
  }));
}

export interface ItemWithPlace {
  item: WorkspaceItem;
  /** The project the item lives in; null for the personal space. */
  project: Project | null;
}

export function allItemsWithPlace(data: WorkspaceData): ItemWithPlace[] {
  const byId = new Map(data.projects.map((project) => [project.id, project]));
  return [
    ...data.personalItems.map((item) => ({ item, project: null })),
    ...Object.entries(data.projectItems).flatMap(([projectId, items]) =>
      items.map((item) => ({ item, project: byId.get(projectId) ?? null })),
    ),
  ];
}

/** Every item by last use, newest first, up to eight. */
export function recentItems(data: WorkspaceData, lastUsed: (item: WorkspaceItem) => number): ItemWithPlace[] {
  return allItemsWithPlace(data)
    .map((entry) => ({ entry, usedAt: lastUsed(entry.item) }))
    .sort((a, b) => b.usedAt - a.usedAt)
    .slice(0, RECENT_ITEM_LIMIT)
    .map(({ entry }) => entry);
}

export type DocumentCategoryLabel = 'snippets' | 'diaries' | 'projectLinked' | 'document';

/** How the dashboard labels a recent document: by its category, or as project-linked when a project links it. */
export function documentCategoryLabel(
  rootCategory: 'notes' | 'snippets' | 'diaries' | 'other',
  documentId: string,
  links: readonly ProjectDocumentLink[],
): DocumentCategoryLabel {
  if (rootCategory === 'snippets') return 'snippets';
  if (rootCategory === 'diaries') return 'diaries';
  return links.some((link) => link.documentId === documentId) ? 'projectLinked' : 'document';
}

/** Items (personal or in any project) that link a document that no longer exists. */
export function itemsWithMissingDocs(data: WorkspaceData, existingDocIds: ReadonlySet<string>): WorkspaceItem[] {
  return allItemsWithPlace(data)
    .map((entry) => entry.item)
    .filter((item) => (item.relatedDocIds ?? []).some((id) => !existingDocIds.has(id)));
}

export type AttentionKind = 'noProject' | 'emptyProject' | 'noProjectDocs' | 'missingRelatedDocs' | 'syncDisabled' | 'syncFailed';

export interface AttentionEntry {
  kind: AttentionKind;
  tone: 'warning' | 'info' | 'danger';
  count?: number;
  /** The sync error, for "syncFailed". */
  hint?: string;
}

export interface AttentionInput {
  data: WorkspaceData;
  currentProjectId: string | null;
  existingDocIds: ReadonlySet<string>;
  sync: WorkspaceSyncState;
}

/** What needs the user's attention, in a fixed order, at most six entries. */
export function attentionList({ data, currentProjectId, existingDocIds, sync }: AttentionInput): AttentionEntry[] {
  const entries: AttentionEntry[] = [];
  const current = data.projects.find((project) => project.id === currentProjectId);
  if (!current) entries.push({ kind: 'noProject', tone: 'warning' });
  else {
    if ((data.projectItems[current.id] ?? []).length === 0) entries.push({ kind: 'emptyProject', tone: 'info' });
    if (!data.projectDocumentLinks.some((link) => link.projectId === current.id)) entries.push({ kind: 'noProjectDocs', tone: 'info' });
  }
  const missing = itemsWithMissingDocs(data, existingDocIds).length;
  if (missing > 0) entries.push({ kind: 'missingRelatedDocs', tone: 'danger', count: missing });
  if (sync.status === 'disabled') entries.push({ kind: 'syncDisabled', tone: 'warning' });
  if (sync.status === 'error') entries.push({ kind: 'syncFailed', tone: 'danger', ...(sync.hint ? { hint: sync.hint } : {}) });
  return entries.slice(0, ATTENTION_LIMIT);
}

export interface CountEntry {
  key: string;
  count: number;
}

/** Projects per project type, only types that have any. */
export function projectTypeDistribution(projects: readonly Project[]): CountEntry[] {
  const counts = new Map<string, number>();
  for (const project of projects) counts.set(project.projectType, (counts.get(project.projectType) ?? 0) + 1);
  return [...counts].map(([key, count]) => ({ key, count }));
}

/** Items per module in module order, only modules that have any, at most eight. */
export function moduleDistribution(items: readonly WorkspaceItem[]): CountEntry[] {
  return ITEM_TYPES.map((key) => ({ key, count: items.filter((item) => item.type === key).length }))
    .filter((entry) => entry.count > 0)
    .slice(0, MODULE_DISTRIBUTION_LIMIT);
}

export type SyncSummary = { kind: 'disabled' | 'syncing' | 'error' | 'synced' } | { kind: 'conflicts'; count: number };

/** The sync line of the dashboard: off, busy, failed, conflicts waiting, or all synced. */
export function syncSummary(sync: WorkspaceSyncState, conflictCount: number): SyncSummary {
  if (sync.status === 'disabled') return { kind: 'disabled' };
  // Queued work counts as under way: the summary has no separate word for it.
  if (sync.status === 'syncing' || sync.status === 'pending') return { kind: 'syncing' };
  if (sync.status === 'error') return { kind: 'error' };
  if (conflictCount > 0) return { kind: 'conflicts', count: conflictCount };
  return { kind: 'synced' };
}
