// The rows of an item's detail view: its template's fields as the form shows
// them, the provider's own values, and any other value it carries, each
// marked when it is a secret.
import { isEmptyValue, isRecord, readField, type FieldSource } from '../model/fieldValues';
import { isSensitiveFieldKey } from '../model/sensitiveFields';
import type { WorkspaceItem } from '../model/types';
import { isFieldVisible } from '../templates/fieldVisibility';
import { findProvider } from '../templates/templateCatalogue';
import type { TemplateRecord } from '../templates/templateTypes';
import { listedProvider } from './formRules';

export interface DetailRow {
  key: string;
  label: string;
  value: string;
  secret: boolean;
  multiline: boolean;
}

function display(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  if (value === null || value === undefined) return '';
  return JSON.stringify(value);
}

function row(key: string, label: string, value: unknown, secret: boolean, multiline = false): DetailRow | null {
  if (isEmptyValue(value)) return null;
  const text = display(value);
  return { key, label, value: text, secret, multiline: multiline || text.includes('\n') };
}

/** The provider whose fields an item's `metadata` holds: one its template lists, else one of the general catalogue. */
function metadataProvider(item: FieldSource, template: TemplateRecord | undefined) {
  const provider = readField(item, 'provider');
  return (
    (template && listedProvider(template, provider)) ??
    findProvider(String(readField(item, 'platformType') ?? ''), typeof provider === 'string' ? provider : '')
  );
}

/** Whether a `metadata` entry is a secret: a password field of the item's provider, else a key that says so. */
export function isSecretMetadataKey(item: FieldSource, template: TemplateRecord | undefined, key: string): boolean {
  const field = metadataProvider(item, template)?.fields.find((entry) => entry.key === key);
  return field ? field.type === 'password' : isSensitiveFieldKey(key);
}

/**
 * Every non-empty value of the item in display order. `isSensitive` decides
 * for values no template field or provider field describes.
 */
export function detailRows(item: WorkspaceItem, template: TemplateRecord | undefined, isSensitive: (key: string) => boolean): DetailRow[] {
  const rows: (DetailRow | null)[] = [];
  const described = new Set(['name', 'metadata', ...Object.keys(template?.defaultValues ?? {})]);
  for (const field of template?.fields ?? []) {
    described.add(field.key);
    if (field.key === 'name' || !isFieldVisible(field, item)) continue;
    rows.push(row(field.key, field.label, readField(item, field.key), field.secret || field.type === 'password', field.type === 'textarea'));
  }

  const metadata = readField(item, 'metadata');
  if (isRecord(metadata)) {
    const known = new Map((metadataProvider(item, template)?.fields ?? []).map((field) => [field.key, field]));
    for (const [key, value] of Object.entries(metadata)) {
      const field = known.get(key);
      rows.push(row(`metadata.${key}`, field?.label ?? key, value, field ? field.type === 'password' : isSensitive(key)));
    }
  }

  for (const [key, value] of Object.entries(item.fields)) {
    if (described.has(key)) continue;
    rows.push(row(key, key, value, isSensitive(key)));
  }
  return rows.filter((entry): entry is DetailRow => entry !== null);
}
