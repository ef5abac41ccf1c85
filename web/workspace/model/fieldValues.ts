// Field values of items and drafts: reading them where they may sit, setting
// them, and keeping only values that survive JSON unchanged.
import type { FieldValue, FieldValues, ItemDraft } from './types';

/** Anything with an item's shape: a stored item, a draft, a row being imported. */
export type FieldSource = { fields?: unknown; [key: string]: unknown };

/** A value at the top level of an item or draft. */
export function topLevel(source: FieldSource, key: string): unknown {
  return Object.hasOwn(source, key) ? source[key] : undefined;
}

/** A key that can be written into a plain object without reaching its prototype. */
export function isSafeKey(key: string): boolean {
  return key !== '__proto__';
}

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function fieldsOf(source: FieldSource): Record<string, unknown> | undefined {
  return isRecord(source.fields) ? source.fields : undefined;
}

/** The value of a field: from `fields` when present there, else from the top level. */
export function readField(source: FieldSource, key: string): unknown {
  const fields = fieldsOf(source);
  if (fields && Object.hasOwn(fields, key)) return fields[key];
  return topLevel(source, key);
}

/** The value as trimmed text: numbers and booleans as written, anything else empty. */
export function fieldText(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  if (typeof value === 'boolean') return String(value);
  return '';
}

/** Sets a field of a draft in `fields` and at the top level, where the item form may read it. */
export function setDraftField(draft: ItemDraft, key: string, value: FieldValue): void {
  if (!isSafeKey(key)) return;
  draft.fields = { ...(isRecord(draft.fields) ? (draft.fields as FieldValues) : {}), [key]: value };
  draft[key] = value;
}

/**
 * The value as a field value: text, boolean, finite number, null, or a list
 * or record of such; anything else gives undefined (the value is dropped).
 */
export function normalizeFieldValue(value: unknown): FieldValue | undefined {
  if (value === null || typeof value === 'string' || typeof value === 'boolean') return value;
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (Array.isArray(value)) {
    const list: FieldValue[] = [];
    for (const entry of value) {
      const normalized = normalizeFieldValue(entry);
      if (normalized !== undefined) list.push(normalized);
    }
    return list;
  }
  if (isRecord(value)) return normalizeFieldRecord(value);
  return undefined;
}

export function normalizeFieldRecord(record: Record<string, unknown>): FieldValues {
  const result: FieldValues = {};
  for (const key of Object.keys(record)) {
    if (!isSafeKey(key)) continue;
    const normalized = normalizeFieldValue(record[key]);
    if (normalized !== undefined) result[key] = normalized;
  }
  return result;
}

/**
 * Empty for validation and exports: absent, null, or text that is empty once
 * trimmed. A secret is never trimmed, so a secret of spaces is a value.
 */
export function isEmptyValue(value: unknown, secret = false): boolean {
  return value === undefined || value === null || (typeof value === 'string' && (secret ? value : value.trim()) === '');
}
