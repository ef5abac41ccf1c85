// Workspace entry search: the descriptive text of each entry matched against
// the query, narrowed by a mode ("all", "recent", "docs", "secrets").
import { readLanguage, type Language } from '../shell/i18n/language';
import { isEmptyValue, isRecord, readField } from '../workspace/model/fieldValues';
import { isSensitiveFieldKey } from '../workspace/model/sensitiveFields';
import type { WorkspaceItem } from '../workspace/model/types';
import { catalogueVersion, findProvider, getTemplate } from '../workspace/templates/templateCatalogue';
import type { TemplateRecord } from '../workspace/templates/templateTypes';
import { workspaceText } from '../workspace/workspaceMessages';
import { normalizeFilterQuery } from './treeFilter';

export const WORKSPACE_FILTER_MODES = ['all', 'recent', 'docs', 'secrets'] as const;
export type WorkspaceFilterMode = (typeof WORKSPACE_FILTER_MODES)[number];

/** Keys whose values count as secrets for an entry without a template. */
const UNTEMPLATED_SECRET_KEYS = ['password', 'privateKey', 'key', 'secret', 'apiKey', 'credential', 'content'];

function hasText(value: unknown): boolean {
  return typeof value === 'string' && value.trim() !== '';
}

function searchable(value: unknown): string | null {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return null;
}

function metadataOf(entry: WorkspaceItem): Record<string, unknown> | null {
  const metadata = readField(entry, 'metadata');
  return isRecord(metadata) ? metadata : null;
}

/** The entry's platform type: its own, else its template's default. */
function platformTypeOf(entry: WorkspaceItem, template: TemplateRecord | undefined): string {
  const own = readField(entry, 'platformType');
  return typeof own === 'string' && own ? own : String(template?.defaultValues?.platformType ?? '');
}

function providerOf(entry: WorkspaceItem, template: TemplateRecord | undefined, language: Language) {
  return findProvider(platformTypeOf(entry, template), String(readField(entry, 'provider') ?? ''), language);
}

interface Cached<T> {
  version: number;
  language: Language;
  value: T;
}

/**
 * Results per item object: items are replaced, never changed in place, so a
 * result stays valid while the item, the language and the templates are the same.
 */
function memoized<T>(compute: (entry: WorkspaceItem, language: Language) => T) {
  const cache = new WeakMap<WorkspaceItem, Cached<T>>();
  return (entry: WorkspaceItem, language: Language): T => {
    const cached = cache.get(entry);
    const version = catalogueVersion();
    if (cached && cached.version === version && cached.language === language) return cached.value;
    const value = compute(entry, language);
    cache.set(entry, { version, language, value });
    return value;
  };
}

/** Whether an entry holds a secret value (the "secrets" mode and the secret badges). */
export function holdsSecret(entry: WorkspaceItem, language: Language = readLanguage()): boolean {
  return cachedHoldsSecret(entry, language);
}

const cachedHoldsSecret = memoized((entry, language) => computeHoldsSecret(entry, language));

function computeHoldsSecret(entry: WorkspaceItem, language: Language): boolean {
  const template = getTemplate(entry.templateId, language);
  const fields = isRecord(entry.fields) ? entry.fields : {};
  if (template?.fields.some((field) => field.secret && !isEmptyValue(readField(entry, field.key), true))) return true;
  const secretKeys = template ? template.fields.filter((field) => field.secret).map((field) => field.key) : UNTEMPLATED_SECRET_KEYS;
  if (secretKeys.some((key) => hasText(fields[key]))) return true;
  // Values an import or a paste kept beside the template's own fields.
  if (Object.keys(fields).some((key) => isSensitiveFieldKey(key) && hasText(fields[key]))) return true;
  const metadata = metadataOf(entry);
  if (!metadata) return false;
  if (!template) return Object.values(metadata).some(hasText);
  if (Object.entries(metadata).some(([key, value]) => isSensitiveFieldKey(key) && hasText(value))) return true;
  if (template.formType !== 'platform') return false;
  const provider = providerOf(entry, template, language);
  return Boolean(provider?.fields.some((field) => field.type === 'password' && hasText(metadata[field.key])));
}

/** The time an entry was last used: the explicit time when given, else its last access, update or creation. */
export function lastUsedTime(entry: WorkspaceItem, explicit?: number): number {
  return explicit ?? entry.lastAccessedAt ?? entry.updatedAt ?? entry.createdAt ?? 0;
}

/** What every entry of a template shares in its text: the template's words and its field labels, lower-cased once. */
function templateText(template: TemplateRecord): string {
  let cached = templateTexts.get(template);
  if (cached === undefined) {
    const labels = template.fields.flatMap((field) => [field.label, ...(field.aliases ?? [])]);
    cached = [template.name, template.description, ...template.keywords, ...template.tags, ...labels]
      .filter(Boolean)
      .join(' ')
      .toLocaleLowerCase();
    templateTexts.set(template, cached);
  }
  return cached;
}

// Template records are built once per language and replaced when custom templates change.
const templateTexts = new WeakMap<TemplateRecord, string>();

const typeLabels = new Map<string, string>();

function typeLabel(type: string, language: Language): string {
  if (!type) return '-';
  const cacheKey = `${language}:${type}`;
  let label = typeLabels.get(cacheKey);
  if (label === undefined) {
    const key = `devWorkspace.configTypes.${type}`;
    const text = workspaceText(key, {}, language);
    label = text === key ? type : text;
    typeLabels.set(cacheKey, label);
  }
  return label;
}

/** The entry's own searched text, without its linked documents. */
function buildSearchText(entry: WorkspaceItem, language: Language): string {
  const template = getTemplate(entry.templateId, language);
  const fields = isRecord(entry.fields) ? entry.fields : {};
  const pieces: (string | null)[] = [entry.name, typeLabel(entry.type, language), entry.environment, ...entry.tags];
  const defined = new Set<string>();
  for (const field of template?.fields ?? []) {
    defined.add(field.key);
    if (!field.secret && !isSensitiveFieldKey(field.key)) pieces.push(searchable(readField(entry, field.key)));
  }
  for (const [key, value] of Object.entries(fields)) {
    if (defined.has(key)) continue;
    if (key === 'metadata' && isRecord(value)) {
      const secretProviderKeys = new Set(providerOf(entry, template, language)?.fields.filter((field) => field.type === 'password').map((field) => field.key));
      for (const [metaKey, metaValue] of Object.entries(value)) {
        if (typeof metaValue === 'string' && !secretProviderKeys.has(metaKey) && !isSensitiveFieldKey(metaKey)) pieces.push(metaValue);
      }
    } else if ((typeof value === 'string' || typeof value === 'number') && !isSensitiveFieldKey(key)) {
      pieces.push(String(value));
    }
  }
  if (entry.type === 'platform') {
    pieces.push(platformTypeOf(entry, template));
    pieces.push(providerOf(entry, template, language)?.label ?? searchable(readField(entry, 'provider')));
  }
  const own = pieces
    .filter((piece): piece is string => typeof piece === 'string' && piece !== '')
    .join(' ')
    .toLocaleLowerCase();
  return template ? `${own} ${templateText(template)}` : own;
}

const ownSearchText = memoized(buildSearchText);

/** The lower-cased descriptive text of an entry that the query is matched against. */
export function entrySearchText(entry: WorkspaceItem, docTitles?: ReadonlyMap<string, string>, language: Language = readLanguage()): string {
  const own = ownSearchText(entry, language);
  const linked = entry.relatedDocIds ?? [];
  if (linked.length === 0) return own;
  // Linked documents are added at match time: their titles change without the item changing.
  const documents = linked.flatMap((id) => [id, docTitles?.get(id) ?? '']).filter(Boolean);
  return [own, ...documents.map((piece) => piece.toLocaleLowerCase())].join(' ');
}

export interface WorkspaceFilterOptions {
  /** Ids of documents that exist and are not in the trash. */
  liveDocIds?: ReadonlySet<string>;
  /** Document id to its path (or name). */
  docTitles?: ReadonlyMap<string, string>;
  /** The device's own last use of an entry (local usage), when it has one. */
  lastUsedAt?: (entry: WorkspaceItem) => number | undefined;
  language?: Language;
}

/** The entries to show for a query and mode, in their given order (by last use for "recent"). */
export function filterWorkspaceEntries(
  entries: readonly WorkspaceItem[],
  query: string,
  mode: WorkspaceFilterMode,
  options: WorkspaceFilterOptions = {},
): WorkspaceItem[] {
  const language = options.language ?? readLanguage();
  const needle = normalizeFilterQuery(query);
  let result = needle ? entries.filter((entry) => entrySearchText(entry, options.docTitles, language).includes(needle)) : [...entries];
  switch (mode) {
    case 'recent': {
      const timed = result.map((entry) => ({ entry, time: lastUsedTime(entry, options.lastUsedAt?.(entry)) }));
      result = timed.sort((a, b) => b.time - a.time).map(({ entry }) => entry);
      break;
    }
    case 'docs': {
      const live = options.liveDocIds;
      result = result.filter((entry) => (entry.relatedDocIds ?? []).some((id) => !live || live.has(id)));
      break;
    }
    case 'secrets':
      result = result.filter((entry) => holdsSecret(entry, language));
      break;
  }
  return result;
}
