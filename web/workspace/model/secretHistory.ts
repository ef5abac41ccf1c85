// The history of an item's secrets: which values are secrets, and what a
// change replaces.
import { getTemplate } from '../templates/templateCatalogue';
import { isSecretMetadataKey } from '../views/detailModel';
import { isRecord, readField } from './fieldValues';
import { SECRET_HISTORY_LIMIT } from './normalize';
import { isSensitiveFieldKey } from './sensitiveFields';
import type { SecretHistoryEntry, WorkspaceItem } from './types';

/**
 * The item's non-empty secret values by key: its template's secret fields,
 * loose values under keys that mean a secret, and `metadata` entries that are
 * secrets ("metadata." + key).
 */
export function secretValuesOf(item: WorkspaceItem): Map<string, string> {
  const template = getTemplate(item.templateId);
  const values = new Map<string, string>();
  const keep = (key: string, value: unknown) => {
    if (typeof value === 'string' && value !== '') values.set(key, value);
  };
  const templateKeys = new Set(template?.fields.map((field) => field.key));
  for (const field of template?.fields ?? []) if (field.secret || field.type === 'password') keep(field.key, readField(item, field.key));
  for (const [key, value] of Object.entries(item.fields)) {
    if (key === 'metadata' && isRecord(value)) {
      for (const [metaKey, metaValue] of Object.entries(value)) if (isSecretMetadataKey(item, template, metaKey)) keep(`metadata.${metaKey}`, metaValue);
    } else if (!templateKeys.has(key) && isSensitiveFieldKey(key)) {
      keep(key, value);
    }
  }
  return values;
}

/** The history after a change: the secrets it replaced or removed added, newest last, at most the limit. */
export function historyAfterChange(before: WorkspaceItem, after: WorkspaceItem, now: number, newId: () => string): SecretHistoryEntry[] {
  const previous = secretValuesOf(before);
  const current = secretValuesOf(after);
  const replaced = [...previous].filter(([key, value]) => current.get(key) !== value).map(([key, value]) => ({ id: newId(), key, value, replacedAt: now }));
  return [...(before.secretHistory ?? []), ...replaced].slice(-SECRET_HISTORY_LIMIT);
}
