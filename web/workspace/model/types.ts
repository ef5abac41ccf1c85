// The workspace's records: projects, their configuration items, the links
// between projects and documents, and the file forms they are stored in.
// Pure types and the fixed value lists; no behaviour.
import type { TemplateRecord } from '../templates/templateTypes';

/** The nine modules; an item's `type` is one of them. */
export const ITEM_TYPES = [
  'website',
  'panel',
  'account',
  'database',
  'server',
  'apikey',
  'aiprovider',
  'platform',
  'devaccess',
] as const;
export type ItemType = (typeof ITEM_TYPES)[number];

export const PROJECT_TYPES = ['personal', 'client', 'learning', 'internal', 'opensource', 'other'] as const;
export type ProjectType = (typeof PROJECT_TYPES)[number];

export const ENVIRONMENTS = ['production', 'staging', 'testing', 'development', 'other'] as const;
export type Environment = (typeof ENVIRONMENTS)[number];

export const ITEM_STATUSES = ['active', 'expiring', 'expired', 'rotation-due', 'disabled'] as const;
export type ItemStatus = (typeof ITEM_STATUSES)[number];

export const LIFECYCLE_EVENT_TYPES = ['created', 'rotated', 'enabled', 'disabled'] as const;
export type LifecycleEventType = (typeof LIFECYCLE_EVENT_TYPES)[number];

export const RELATION_TYPES = ['spec', 'api', 'deploy', 'note', 'meeting', 'other'] as const;
export type RelationType = (typeof RELATION_TYPES)[number];

export const WORKSPACE_SCHEMA_VERSION = 3;
export const PERSONAL_WORKSPACE_ID = 'personal';
export const PACKAGE_KIND = 'dev-workspace-package';

/** A value an item keeps in `fields`. */
export type FieldValue = string | number | boolean | null | FieldValue[] | { [key: string]: FieldValue };
export type FieldValues = { [key: string]: FieldValue };

export interface LifecycleEvent {
  id: string;
  type: LifecycleEventType;
  timestamp: number;
  note?: string;
}

export interface Project {
  id: string;
  name: string;
  affiliation: string;
  projectType: ProjectType;
  tags: string[];
  description: string;
  archived: boolean;
  createdAt: number;
  updatedAt: number;
}

// A type alias rather than an interface, so that an item passes where any record with `fields` is read.
export type WorkspaceItem = {
  id: string;
  name: string;
  /** The module; normally an `ItemType`, kept as stored otherwise. */
  type: string;
  templateId: string;
  categoryId: string;
  environment: Environment;
  status: ItemStatus;
  tags: string[];
  expiresAt?: number;
  rotationIntervalDays?: number;
  lastRotatedAt?: number;
  nextRotationAt?: number;
  lifecycleEvents: LifecycleEvent[];
  /** The template's field values, and any other values the item carries. */
  fields: FieldValues;
  /** "personal" or "project:" + project id. */
  workspaceId: string;
  projectId: string | null;
  createdAt: number;
  updatedAt: number;
  lastAccessedAt?: number;
  relatedDocIds?: string[];
  /** The values this item's secrets held before they were changed, oldest first (at most `SECRET_HISTORY_LIMIT`). */
  secretHistory?: SecretHistoryEntry[];
  /** True when the user starred the item: it is listed first. Absent otherwise. */
  favorite?: true;
};

/**
 * One earlier value of a secret, stored in the item's `secretHistory`
 * inside the sealed workspace file: `id` a random UUID; `key` the field key
 * of `fields` (a template field such as "password", a loose key such as
 * "password2"), or "metadata." + the key inside `fields.metadata`; `value`
 * the text the field held before the change, exactly; `replacedAt` when it
 * was replaced, in milliseconds since the epoch.
 */
export interface SecretHistoryEntry {
  id: string;
  key: string;
  value: string;
  replacedAt: number;
}

/**
 * A deleted item or project, kept in the workspace's `trash` until it is
 * restored or the trash is emptied. The entry's `id` is the id of what was
 * deleted (an item's or a project's), so that a record-by-record merge meets
 * the same deletion made on two devices as one record; `deletedAt` is in
 * milliseconds since the epoch. An item keeps its `workspaceId` and
 * `projectId`, the space it is restored to while that space exists; a
 * project holds its items and its document links as they were.
 */
export type TrashEntry =
  | { id: string; kind: 'item'; deletedAt: number; item: WorkspaceItem }
  | { id: string; kind: 'project'; deletedAt: number; project: Project; items: WorkspaceItem[]; links: ProjectDocumentLink[] };

/** The names an item keeps at its top level (the twenty of the record, its secret history and its star); everything else lives in `fields`. */
export const RESERVED_ITEM_FIELDS: readonly (keyof WorkspaceItem)[] = [
  'id',
  'name',
  'type',
  'templateId',
  'categoryId',
  'environment',
  'status',
  'tags',
  'expiresAt',
  'rotationIntervalDays',
  'lastRotatedAt',
  'nextRotationAt',
  'lifecycleEvents',
  'fields',
  'workspaceId',
  'projectId',
  'createdAt',
  'updatedAt',
  'lastAccessedAt',
  'relatedDocIds',
  'secretHistory',
  'favorite',
];

const reservedNames = new Set<string>(RESERVED_ITEM_FIELDS);

export function isReservedItemField(key: string): boolean {
  return reservedNames.has(key);
}

/**
 * An item being made or edited (item form, import, paste recognition). Any of
 * the item's fields may be missing, and field values may sit at the top level
 * as well as in `fields`; where both hold one, `fields` wins. Use
 * `setDraftField` to change a value in both places at once.
 */
export type ItemDraft = Partial<WorkspaceItem> & { [key: string]: unknown };

export interface ProjectDocumentLink {
  id: string;
  projectId: string;
  documentId: string;
  relationType: RelationType;
  createdAt: number;
  updatedAt: number;
}

/** A user-defined template as stored in the workspace. */
export type CustomTemplate = TemplateRecord & { source: 'custom'; createdAt: number; updatedAt: number };

/** The plaintext of "dev-workspace/workspace.enc". */
export interface WorkspaceData {
  schemaVersion: number;
  projects: Project[];
  personalItems: WorkspaceItem[];
  /** Every project has an entry. */
  projectItems: Record<string, WorkspaceItem[]>;
  projectDocumentLinks: ProjectDocumentLink[];
  customTemplates: CustomTemplate[];
  /** Deleted items and projects, newest last, until restored or emptied. */
  trash: TrashEntry[];
}

/** "dev-workspace/meta.json": the projects without their items. Not sealed. */
export interface ProjectSummary {
  projects: Project[];
  recentProjectIds: string[];
}

/** "dev-workspace-package.json": the whole workspace, every secret in clear. */
export interface WorkspacePackage {
  kind: typeof PACKAGE_KIND;
  exportedAt: number;
  meta: ProjectSummary;
  workspaceData: WorkspaceData;
}

export interface PackageSummary {
  projectCount: number;
  itemCount: number;
}

/** Per-device use of one item, kept in local settings. */
export interface ItemUsage {
  lastUsedAt: number;
  useCount: number;
}
export type LocalUsage = Record<string, ItemUsage>;

export type WorkspaceScope = 'project' | 'personal';
export type ModuleFilter = 'all' | ItemType;

export interface WorkspaceContext {
  scope: WorkspaceScope;
  workspaceId: string;
  projectId: string | null;
}

export function projectWorkspaceId(projectId: string): string {
  return `project:${projectId}`;
}

export function emptyWorkspaceData(): WorkspaceData {
  return {
    schemaVersion: WORKSPACE_SCHEMA_VERSION,
    projects: [],
    personalItems: [],
    projectItems: {},
    projectDocumentLinks: [],
    customTemplates: [],
    trash: [],
  };
}
