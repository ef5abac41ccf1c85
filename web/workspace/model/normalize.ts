// Normalisation: whatever a workspace file or a caller holds becomes records
// of the documented shape, with bad values replaced or dropped by fixed rules.
import { readLanguage } from '../../shell/i18n/language';
import { defaultTemplateOf, getBuiltinTemplate, getTemplate, providerFields } from '../templates/templateCatalogue';
import type { TemplateRecord } from '../templates/templateTypes';
import { CUSTOM_FIELD_TYPES } from '../templates/templateTypes';
import { isRecord, isSafeKey, normalizeFieldRecord, normalizeFieldValue, readField, type FieldSource } from './fieldValues';
import {
  ENVIRONMENTS,
  isReservedItemField,
  ITEM_STATUSES,
  LIFECYCLE_EVENT_TYPES,
  PERSONAL_WORKSPACE_ID,
  PROJECT_TYPES,
  projectWorkspaceId,
  RELATION_TYPES,
  WORKSPACE_SCHEMA_VERSION,
  type CustomTemplate,
  type FieldValues,
  type LifecycleEvent,
  type Project,
  type ProjectDocumentLink,
  type ProjectSummary,
  type SecretHistoryEntry,
  type TrashEntry,
  type WorkspaceData,
  type WorkspaceItem,
} from './types';
import { workspaceText } from '../workspaceMessages';

export const DAY_MS = 86_400_000;
/** How many earlier secret values an item keeps. */
export const SECRET_HISTORY_LIMIT = 20;
const CUSTOM_TEMPLATE_PREFIX = 'custom-';

/** How templates are found by id: the catalogue, or the catalogue plus the custom templates of a file being read. */
export type TemplateLookup = (id: string) => TemplateRecord | undefined;

/** Built-in templates first, then the given custom ones. The language is read once, not per item. */
export function templateLookup(customTemplates: readonly TemplateRecord[]): TemplateLookup {
  const custom = new Map(customTemplates.map((template) => [template.id, template]));
  const language = readLanguage();
  return (id) => getBuiltinTemplate(id, language) ?? custom.get(id);
}

export interface ItemScope {
  workspaceId: string;
  projectId: string | null;
}

export const PERSONAL_SCOPE: ItemScope = { workspaceId: PERSONAL_WORKSPACE_ID, projectId: null };

export function projectScope(projectId: string): ItemScope {
  return { workspaceId: projectWorkspaceId(projectId), projectId };
}

function text(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return typeof value === 'string' && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

function positiveTime(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback;
}

function optionalNumber(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** Trimmed, non-empty, without repeats, in their first order. */
export function uniqueTexts(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return [...new Set(value.map(text).filter(Boolean))];
}

export function newId(): string {
  return crypto.randomUUID();
}

/**
 * A project by the load rules; null when it has no name. Reading a file, a
 * project without a name takes `untitledName` instead, so that its items and
 * links are not lost with it.
 */
export function normalizeProject(raw: unknown, now: number, untitledName = ''): Project | null {
  if (!isRecord(raw)) return null;
  const name = text(raw.name) || untitledName;
  if (!name) return null;
  const createdAt = positiveTime(raw.createdAt, now);
  return {
    id: text(raw.id) || newId(),
    name,
    affiliation: text(raw.affiliation),
    projectType: oneOf(raw.projectType, PROJECT_TYPES, 'personal'),
    tags: uniqueTexts(raw.tags),
    description: text(raw.description),
    archived: raw.archived === true,
    createdAt,
    updatedAt: positiveTime(raw.updatedAt, createdAt),
  };
}

function normalizeLifecycleEvents(value: unknown, now: number): LifecycleEvent[] {
  if (!Array.isArray(value)) return [];
  const events: LifecycleEvent[] = [];
  for (const raw of value) {
    if (!isRecord(raw)) continue;
    const id = text(raw.id);
    if (!id || !(LIFECYCLE_EVENT_TYPES as readonly unknown[]).includes(raw.type)) continue;
    const event: LifecycleEvent = {
      id,
      type: raw.type as LifecycleEvent['type'],
      timestamp: typeof raw.timestamp === 'number' && Number.isFinite(raw.timestamp) ? raw.timestamp : now,
    };
    if (typeof raw.note === 'string') event.note = raw.note;
    events.push(event);
  }
  return events;
}

/** Copies the field values among `source`'s keys (not item fields) into `target`, over any already there. */
function addFieldValues(target: FieldValues, source: Record<string, unknown>): void {
  for (const key of Object.keys(source)) {
    if (isReservedItemField(key) || !isSafeKey(key)) continue;
    const value = normalizeFieldValue(source[key]);
    if (value !== undefined) target[key] = value;
  }
}

/**
 * The platform provider's field values gathered into `metadata`: the stored
 * record, plus any of the provider's keys found among the loose values that
 * are not template fields (which then leave them).
 */
function gatherProviderMetadata(result: FieldValues, loose: FieldValues, item: FieldSource, template: TemplateRecord): void {
  const storedMetadata = readField(item, 'metadata');
  const metadata = isRecord(storedMetadata) ? normalizeFieldRecord(storedMetadata) : {};
  const platformType = text(readField(item, 'platformType')) || text(template.defaultValues?.platformType);
  const provider = text(result.provider ?? readField(item, 'provider'));
  for (const field of providerFields(platformType, provider) ?? []) {
    if (Object.hasOwn(metadata, field.key) || Object.hasOwn(result, field.key) || !Object.hasOwn(loose, field.key)) continue;
    metadata[field.key] = loose[field.key] ?? null;
    delete loose[field.key];
  }
  result.metadata = metadata;
}

/**
 * The `fields` record of an item or draft. With a known template: one entry
 * per template field except `name` (from `fields`, else the top level, else
 * empty), the platform provider's values in `metadata`, and every other
 * non-reserved value. Without one: every value of `fields` and every
 * non-reserved top-level value. `fields` wins over the top level.
 */
export function computeFields(item: FieldSource, template: TemplateRecord | undefined): FieldValues {
  const loose: FieldValues = {};
  addFieldValues(loose, item);
  if (isRecord(item.fields)) addFieldValues(loose, item.fields);
  if (!template) return loose;

  const result: FieldValues = {};
  for (const field of template.fields) {
    if (field.key === 'name' || !isSafeKey(field.key)) continue;
    result[field.key] = loose[field.key] ?? '';
  }
  if (template.formType === 'platform') gatherProviderMetadata(result, loose, item, template);
  for (const key of Object.keys(loose)) {
    if (!Object.hasOwn(result, key)) result[key] = loose[key]!;
  }
  return result;
}

/** Milliseconds of the next rotation: the last one plus the interval, when both are known and the interval is positive. */
export function nextRotationTime(lastRotatedAt: number | undefined, intervalDays: number | undefined): number | undefined {
  return lastRotatedAt !== undefined && intervalDays !== undefined && intervalDays > 0
    ? lastRotatedAt + intervalDays * DAY_MS
    : undefined;
}

/**
 * An item as stored: the twenty item fields only, every field value inside
 * `fields`. Gives null for an item without a type.
 */
export function normalizeItem(
  raw: unknown,
  position: number,
  scope: ItemScope,
  now: number,
  templates: TemplateLookup = getTemplate,
): WorkspaceItem | null {
  if (!isRecord(raw)) return null;
  const type = text(raw.type);
  if (!type) return null;
  const storedTemplateId = text(raw.templateId);
  const template = templates(storedTemplateId) ?? defaultTemplateOf(type);
  const createdAt = positiveTime(raw.createdAt, now);
  const item: WorkspaceItem = {
    id: text(raw.id) || (scope.projectId === null ? `personal-${position}` : `${scope.projectId}-${position}`),
    name: text(raw.name),
    type,
    templateId: template?.id ?? storedTemplateId,
    categoryId: template?.categoryId ?? text(raw.categoryId),
    environment: oneOf(raw.environment, ENVIRONMENTS, 'production'),
    status: oneOf(raw.status, ITEM_STATUSES, 'active'),
    tags: uniqueTexts(raw.tags),
    lifecycleEvents: normalizeLifecycleEvents(raw.lifecycleEvents, now),
    fields: computeFields(raw, template),
    workspaceId: scope.workspaceId,
    projectId: scope.projectId,
    createdAt,
    updatedAt: positiveTime(raw.updatedAt, createdAt),
  };
  const expiresAt = optionalNumber(raw.expiresAt);
  if (expiresAt !== undefined) item.expiresAt = expiresAt;
  const rotationIntervalDays = optionalNumber(raw.rotationIntervalDays);
  if (rotationIntervalDays !== undefined) item.rotationIntervalDays = rotationIntervalDays;
  const lastRotatedAt = optionalNumber(raw.lastRotatedAt);
  if (lastRotatedAt !== undefined) item.lastRotatedAt = lastRotatedAt;
  const nextRotationAt = nextRotationTime(lastRotatedAt, rotationIntervalDays);
  if (nextRotationAt !== undefined) item.nextRotationAt = nextRotationAt;
  const lastAccessedAt = optionalNumber(raw.lastAccessedAt);
  if (lastAccessedAt !== undefined) item.lastAccessedAt = lastAccessedAt;
  const relatedDocIds = uniqueTexts(raw.relatedDocIds);
  if (relatedDocIds.length > 0) item.relatedDocIds = relatedDocIds;
  const secretHistory = normalizeSecretHistory(raw.secretHistory);
  if (secretHistory.length > 0) item.secretHistory = secretHistory;
  if (raw.favorite === true) item.favorite = true;
  return item;
}

/** Entries with an id, a key, a text value and a time; the newest `SECRET_HISTORY_LIMIT`. */
function normalizeSecretHistory(value: unknown): SecretHistoryEntry[] {
  if (!Array.isArray(value)) return [];
  const entries = value.flatMap((raw): SecretHistoryEntry[] => {
    if (!isRecord(raw) || typeof raw.value !== 'string') return [];
    const id = text(raw.id);
    const key = text(raw.key);
    const replacedAt = positiveTime(raw.replacedAt, 0);
    return id && key && replacedAt > 0 ? [{ id, key, value: raw.value, replacedAt }] : [];
  });
  return entries.slice(-SECRET_HISTORY_LIMIT);
}

/** A stored item's own space: its project when it names one, else the personal space. */
function storedScope(raw: Record<string, unknown>): ItemScope {
  const projectId = text(raw.projectId);
  return projectId ? projectScope(projectId) : PERSONAL_SCOPE;
}

/**
 * The trash: entries of a known kind whose item or project still loads, one
 * per id, none for what is live again (restored elsewhere, say).
 */
function normalizeTrash(value: unknown, live: ReadonlySet<string>, now: number, templates: TemplateLookup): TrashEntry[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const entries: TrashEntry[] = [];
  for (const raw of value) {
    if (!isRecord(raw)) continue;
    const deletedAt = positiveTime(raw.deletedAt, now);
    let entry: TrashEntry | null = null;
    if (raw.kind === 'item' && isRecord(raw.item)) {
      const item = normalizeItem(raw.item, 0, storedScope(raw.item), now, templates);
      if (item) entry = { id: item.id, kind: 'item', deletedAt, item };
    } else if (raw.kind === 'project') {
      const project = normalizeProject(raw.project, now, workspaceText('devWorkspace.untitledProject'));
      if (project) {
        const links = Array.isArray(raw.links) ? raw.links.flatMap((link) => normalizeLink(link, new Set([project.id]), now) ?? []) : [];
        entry = { id: project.id, kind: 'project', deletedAt, project, items: normalizeItems(raw.items, projectScope(project.id), now, templates), links };
      }
    }
    if (!entry || seen.has(entry.id) || live.has(entry.id)) continue;
    seen.add(entry.id);
    entries.push(entry);
  }
  return entries;
}

export function normalizeItems(raw: unknown, scope: ItemScope, now: number, templates: TemplateLookup = getTemplate): WorkspaceItem[] {
  if (!Array.isArray(raw)) return [];
  const items: WorkspaceItem[] = [];
  raw.forEach((entry, position) => {
    const item = normalizeItem(entry, position, scope, now, templates);
    if (item) items.push(item);
  });
  return items;
}

function normalizeLink(raw: unknown, projectIds: Set<string>, now: number): ProjectDocumentLink | null {
  if (!isRecord(raw)) return null;
  const projectId = text(raw.projectId);
  const documentId = text(raw.documentId);
  if (!projectId || !documentId || !projectIds.has(projectId)) return null;
  const createdAt = positiveTime(raw.createdAt, now);
  return {
    id: text(raw.id) || newId(),
    projectId,
    documentId,
    relationType: oneOf(raw.relationType, RELATION_TYPES, 'note'),
    createdAt,
    updatedAt: positiveTime(raw.updatedAt, createdAt),
  };
}

/** A stored custom template, or null unless it has a "custom-" id, a name and a field list. */
export function normalizeCustomTemplate(raw: unknown, now: number): CustomTemplate | null {
  if (!isRecord(raw)) return null;
  if (typeof raw.id !== 'string' || !raw.id.startsWith(CUSTOM_TEMPLATE_PREFIX)) return null;
  if (typeof raw.name !== 'string' || !Array.isArray(raw.fields)) return null;
  const fields = raw.fields.filter(isRecord).flatMap((field) => {
    const key = text(field.key);
    if (!key || !isSafeKey(key)) return [];
    return [
      {
        key,
        label: text(field.label) || key,
        type: oneOf(field.type, CUSTOM_FIELD_TYPES, 'text'),
        required: field.required === true,
        secret: field.secret === true,
      },
    ];
  });
  const createdAt = positiveTime(raw.createdAt, now);
  return {
    id: raw.id,
    name: raw.name,
    description: typeof raw.description === 'string' ? raw.description : '',
    categoryId: text(raw.categoryId) || 'credentials',
    formType: text(raw.formType) || 'apikey',
    keywords: uniqueTexts(raw.keywords),
    tags: uniqueTexts(raw.tags),
    icon: text(raw.icon) || 'settings-2',
    order: typeof raw.order === 'number' && Number.isFinite(raw.order) ? raw.order : 1000,
    exportProfile: text(raw.exportProfile) || 'devaccess',
    fields,
    source: 'custom',
    createdAt,
    updatedAt: positiveTime(raw.updatedAt, createdAt),
  };
}

interface StoredProject {
  project: Project;
  /** The id as the file holds it, untrimmed: the key its items may be stored under. */
  storedId: string;
}

function storedProjects(raw: unknown, now: number, untitledName: string): StoredProject[] {
  if (!Array.isArray(raw)) return [];
  const projects: StoredProject[] = [];
  const seen = new Set<string>();
  for (const entry of raw) {
    const project = normalizeProject(entry, now, untitledName);
    if (!project || seen.has(project.id)) continue;
    seen.add(project.id);
    projects.push({ project, storedId: isRecord(entry) && typeof entry.id === 'string' ? entry.id : '' });
  }
  return projects;
}

/** A project's stored item list: under its id, else under the id as the file wrote it. */
function storedItemsOf(storedItems: Record<string, unknown>, { project, storedId }: StoredProject): unknown {
  if (Object.hasOwn(storedItems, project.id)) return storedItems[project.id];
  return Object.hasOwn(storedItems, storedId) ? storedItems[storedId] : [];
}

export function normalizeProjects(raw: unknown, now: number, untitledName = ''): Project[] {
  return storedProjects(raw, now, untitledName).map(({ project }) => project);
}

/**
 * The workspace data record by the rules of each of its parts; every project
 * gets an item list. A project stored without a name is kept under the
 * catalogue's untitled name, with its items and links.
 */
export function normalizeWorkspaceData(raw: unknown, now: number): WorkspaceData {
  const record = isRecord(raw) ? raw : {};
  const customTemplates = Array.isArray(record.customTemplates)
    ? record.customTemplates.flatMap((entry) => normalizeCustomTemplate(entry, now) ?? [])
    : [];
  const templates = templateLookup(customTemplates);
  const stored = storedProjects(record.projects, now, workspaceText('devWorkspace.untitledProject'));
  const projects = stored.map(({ project }) => project);
  const storedItems = isRecord(record.projectItems) ? record.projectItems : {};
  const projectItems: Record<string, WorkspaceItem[]> = {};
  for (const entry of stored) {
    projectItems[entry.project.id] = normalizeItems(storedItemsOf(storedItems, entry), projectScope(entry.project.id), now, templates);
  }
  const projectIds = new Set(projects.map((project) => project.id));
  const links = Array.isArray(record.projectDocumentLinks)
    ? record.projectDocumentLinks.flatMap((entry) => normalizeLink(entry, projectIds, now) ?? [])
    : [];
  const personalItems = normalizeItems(record.personalItems, PERSONAL_SCOPE, now, templates);
  const live = new Set([...projectIds, ...personalItems.map((item) => item.id), ...Object.values(projectItems).flatMap((items) => items.map((item) => item.id))]);
  return {
    schemaVersion: WORKSPACE_SCHEMA_VERSION,
    projects,
    personalItems,
    projectItems,
    projectDocumentLinks: links,
    customTemplates,
    trash: normalizeTrash(record.trash, live, now, templates),
  };
}

export function normalizeProjectSummary(raw: unknown, now: number): ProjectSummary {
  const record = isRecord(raw) ? raw : {};
  return { projects: normalizeProjects(record.projects, now), recentProjectIds: uniqueTexts(record.recentProjectIds) };
}
