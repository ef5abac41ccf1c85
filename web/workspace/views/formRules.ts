// Rules of the item form beyond wiring: the default port of a subtype, the
// provider choice of platform templates, which fields show and how they are
// labelled, and the dates and tags of the advanced section.
import { isEmptyValue, isRecord, readField, setDraftField, type FieldSource } from '../model/fieldValues';
import { nextRotationTime } from '../model/normalize';
import type { FieldValue, FieldValues, ItemDraft } from '../model/types';
import { visibleFields } from '../templates/fieldVisibility';
import type { ProviderDefinition, TemplateField, TemplateRecord } from '../templates/templateTypes';

interface SubtypePorts {
  /** The field that holds the subtype. */
  subtypeKey: string;
  ports: Record<string, number>;
}

export const DEFAULT_PORTS: Record<string, SubtypePorts> = {
  database: { subtypeKey: 'dbType', ports: { mysql: 3306, postgresql: 5432, mongodb: 27017, oracle: 1521, sqlserver: 1433 } },
  server: { subtypeKey: 'serverType', ports: { ssh: 22, docker: 2376, kubernetes: 6443 } },
  'cache-service': { subtypeKey: 'cacheType', ports: { redis: 6379, memcached: 11211 } },
  'message-broker': { subtypeKey: 'brokerType', ports: { mqtt: 1883, rabbitmq: 5672, kafka: 9092, rocketmq: 9876 } },
};

/** The field whose value picks the default port under this template, if any. */
export function subtypeKeyOf(templateId: string | undefined): string | undefined {
  return templateId ? DEFAULT_PORTS[templateId]?.subtypeKey : undefined;
}

/** The default port of the form's subtype under this template, if it has one. */
export function defaultPortOf(templateId: string | undefined, values: FieldSource): number | undefined {
  const entry = templateId ? DEFAULT_PORTS[templateId] : undefined;
  if (!entry) return undefined;
  const subtype = readField(values, entry.subtypeKey);
  return typeof subtype === 'string' && Object.hasOwn(entry.ports, subtype) ? entry.ports[subtype] : undefined;
}

export interface PortContext {
  templateId: string | undefined;
  values: FieldSource;
}

/**
 * The port after the template or the subtype changed: the new default when
 * the port was empty or still the previous default, else the port as it was.
 * Without a new default the port stays.
 */
export function portAfterChange(port: unknown, before: PortContext, after: PortContext): unknown {
  const next = defaultPortOf(after.templateId, after.values);
  if (next === undefined) return port;
  const previous = defaultPortOf(before.templateId, before.values);
  const untouched = isEmptyValue(port) || (previous !== undefined && String(port).trim() === String(previous));
  return untouched ? next : port;
}

/**
 * The form's draft under another template of the module: the new
 * template's defaults; the values both templates have carried over (not the
 * subtype, and the port by `portAfterChange`); and every other value the
 * draft holds kept as it is (a pasted "password2", a provider's values, a
 * field the new template lacks), so that switching loses nothing and
 * switching back restores it. The old template's own defaults (its kind
 * words) stay behind.
 */
export function switchTemplate(before: ItemDraft, from: TemplateRecord | undefined, to: TemplateRecord, fresh: ItemDraft): ItemDraft {
  const next: ItemDraft = { ...fresh, fields: isRecord(fresh.fields) ? { ...fresh.fields } : {} };
  const subtypeKey = subtypeKeyOf(to.id);
  const leftBehind = new Set(['name', 'port', ...(subtypeKey ? [subtypeKey] : []), ...Object.keys(from?.defaultValues ?? {})]);
  const keys = new Set([...(from?.fields.map((field) => field.key) ?? []), ...Object.keys(isRecord(before.fields) ? before.fields : {})]);
  for (const key of keys) {
    const value = readField(before, key);
    if (leftBehind.has(key) || isEmptyValue(value) || (isRecord(value) && Object.keys(value).length === 0)) continue;
    setDraftField(next, key, value as FieldValue);
  }
  const port = portAfterChange(readField(before, 'port'), { templateId: String(before.templateId ?? ''), values: before }, { templateId: to.id, values: next });
  if (port !== undefined) setDraftField(next, 'port', port as FieldValue);
  next.name = before.name;
  return next;
}

/** The option of the provider choice that lets the user type any provider. */
export const OTHER_PROVIDER = '__other__';

/** The listed provider the text names (by value or label), if any. */
export function listedProvider(template: TemplateRecord, provider: unknown): ProviderDefinition | undefined {
  if (typeof provider !== 'string' || !provider.trim()) return undefined;
  const wanted = provider.trim();
  return template.providers?.find((entry) => entry.value === wanted || entry.label === wanted);
}

/** What the provider choice shows: a listed provider's value, "other" for typed text, or nothing yet. */
export function providerChoiceOf(template: TemplateRecord, values: FieldSource): string {
  const provider = readField(values, 'provider');
  const listed = listedProvider(template, provider);
  if (listed) return listed.value;
  return typeof provider === 'string' && provider.trim() ? OTHER_PROVIDER : '';
}

/** Whether the template offers a provider list to choose from. */
export function hasProviderList(template: TemplateRecord | undefined): template is TemplateRecord & { providers: ProviderDefinition[] } {
  return (template?.providers?.length ?? 0) > 0;
}

/** The generic account fields of platform templates, shown only when the provider is not a listed one. */
const GENERIC_PLATFORM_FIELDS = new Set(['username', 'credential']);

/**
 * The fields the form shows, in template order with the note last. For
 * templates with a provider list the provider is a choice of its own (left
 * out here), and the generic account fields show only for "other".
 */
export function formFields(template: TemplateRecord, values: FieldSource, providerChoice: string): TemplateField[] {
  const shown = visibleFields(template, values).filter((field) => field.key !== 'name');
  const withList = hasProviderList(template);
  const kept = shown.filter((field) => {
    if (!withList) return true;
    if (field.key === 'provider') return false;
    return !GENERIC_PLATFORM_FIELDS.has(field.key) || providerChoice === OTHER_PROVIDER;
  });
  return [...kept.filter((field) => field.key !== 'note'), ...kept.filter((field) => field.key === 'note')];
}

/** The catalogue keys of the credential field labels that follow the credential mode. */
const CREDENTIAL_KEY_LABELS: Record<string, string> = {
  'api-key': 'apiKey',
  'access-key': 'accessKeyId',
  token: 'token',
};

/**
 * The catalogue key of a field label that depends on the form's values, or
 * undefined to use the template's own label.
 */
export function dynamicLabelKey(template: TemplateRecord, field: TemplateField, values: FieldSource): string | undefined {
  if (template.id !== 'access-credential') return undefined;
  if (field.key === 'secret') return 'devWorkspace.itemForm.credentialLabels.secret';
  if (field.key !== 'key') return undefined;
  const mode = readField(values, 'credentialMode');
  const label = typeof mode === 'string' ? CREDENTIAL_KEY_LABELS[mode] : undefined;
  return `devWorkspace.itemForm.credentialLabels.${label ?? 'credentialValue'}`;
}

/**
 * The draft with a provider chosen: a listed provider's value, or for
 * "other" the text the user types (empty at first). The provider's own
 * values start empty.
 */
export function withProviderChoice(draft: ItemDraft, template: TemplateRecord, choice: string): ItemDraft {
  const provider = choice === OTHER_PROVIDER || choice === '' ? '' : (listedProvider(template, choice)?.value ?? '');
  const fields: FieldValues = { ...(isRecord(draft.fields) ? (draft.fields as FieldValues) : {}), provider, metadata: {} };
  return { ...draft, fields, provider, metadata: {} };
}

/** A provider field's value from the draft's `metadata`. */
export function metadataValue(values: FieldSource, key: string): string {
  const metadata = readField(values, 'metadata');
  if (!isRecord(metadata)) return '';
  const value = metadata[key];
  return typeof value === 'string' || typeof value === 'number' ? String(value) : '';
}

/** The draft with one provider field changed in `metadata`. */
export function withMetadataValue(draft: ItemDraft, key: string, value: string): ItemDraft {
  const current = readField(draft, 'metadata');
  const metadata: FieldValues = { ...(isRecord(current) ? (current as FieldValues) : {}), [key]: value };
  const fields: FieldValues = { ...(isRecord(draft.fields) ? (draft.fields as FieldValues) : {}), metadata };
  return { ...draft, fields, metadata };
}

const DATE_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;

function localTime(dateText: string, hours: number, minutes: number, seconds: number): number | undefined {
  const match = DATE_TEXT.exec(dateText.trim());
  if (!match) return undefined;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(year, month - 1, day, hours, minutes, seconds);
  return date.getFullYear() === year && date.getMonth() === month - 1 && date.getDate() === day ? date.getTime() : undefined;
}

/** An expiry day as stored: that day at 23:59:59 local time. */
export function expiryTime(dateText: string): number | undefined {
  return localTime(dateText, 23, 59, 59);
}

/** A last-rotation day as stored: that day at 00:00:00 local time. */
export function rotationDayTime(dateText: string): number | undefined {
  return localTime(dateText, 0, 0, 0);
}

/** A stored time as the local day "YYYY-MM-DD" a date field shows; empty without one. */
export function dateText(time: number | undefined): string {
  if (time === undefined || !Number.isFinite(time)) return '';
  const date = new Date(time);
  const pad = (value: number) => String(value).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The advanced section opens by itself when the item already uses one of its settings. */
export function advancedOpenInitially(draft: ItemDraft): boolean {
  const tags = Array.isArray(draft.tags) ? draft.tags : [];
  return (
    (draft.status !== undefined && draft.status !== 'active') ||
    draft.expiresAt !== undefined ||
    draft.rotationIntervalDays !== undefined ||
    draft.lastRotatedAt !== undefined ||
    tags.length > 0
  );
}

export interface AdvancedValues {
  environment: string;
  status: string;
  tagText: string;
  expiryDate: string;
  rotationIntervalDays: string;
  lastRotationDate: string;
}

export function advancedValuesOf(draft: ItemDraft): AdvancedValues {
  return {
    environment: typeof draft.environment === 'string' ? draft.environment : 'production',
    status: typeof draft.status === 'string' ? draft.status : 'active',
    tagText: (Array.isArray(draft.tags) ? draft.tags : []).join(', '),
    expiryDate: dateText(draft.expiresAt),
    rotationIntervalDays: draft.rotationIntervalDays === undefined ? '' : String(draft.rotationIntervalDays),
    lastRotationDate: dateText(draft.lastRotatedAt),
  };
}

/** A whole number of days above 0, or undefined for anything else. */
function intervalDays(text: string): number | undefined {
  const value = Number(text.trim());
  return text.trim() && Number.isInteger(value) && value > 0 ? value : undefined;
}

/** The advanced section's values as item fields; absent settings are absent keys. */
export function advancedChanges(values: AdvancedValues, splitTags: (text: string) => string[]): Partial<Record<string, FieldValue | undefined>> {
  const lastRotatedAt = rotationDayTime(values.lastRotationDate);
  const rotationIntervalDays = intervalDays(values.rotationIntervalDays);
  return {
    environment: values.environment,
    status: values.status,
    tags: splitTags(values.tagText),
    expiresAt: expiryTime(values.expiryDate),
    rotationIntervalDays,
    lastRotatedAt,
    nextRotationAt: nextRotationTime(lastRotatedAt, rotationIntervalDays),
  };
}
