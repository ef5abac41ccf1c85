// Reviewing import candidates against the current project: required fields,
// item validation, duplicates, what the review table shows, the user's
// decisions, and carrying them out.
import { readLanguage, type Language } from '../../shell/i18n/language';
import { fieldText, isEmptyValue, isRecord, readField } from '../model/fieldValues';
import { isSensitiveFieldKey } from '../model/sensitiveFields';
import { isReservedItemField, type FieldValue, type FieldValues, type ItemDraft, type WorkspaceItem } from '../model/types';
import { validateItem } from '../model/validation';
import { recognitionText, fieldLabel } from '../recognition/recognitionMessages';
import { isFieldVisible } from '../templates/fieldVisibility';
import { getTemplate } from '../templates/templateCatalogue';
import type { TemplateRecord } from '../templates/templateTypes';
import { isSecretMetadataKey } from '../views/detailModel';
import type { ImportCandidate } from './importCandidates';
import { importText } from './importMessages';

export type ImportIssueCode = 'unsupported' | 'warning' | 'missing-required' | 'invalid' | 'duplicate' | 'potential-duplicate';

export interface ImportIssue {
  code: ImportIssueCode;
  severity: 'error' | 'warning';
  field?: string;
  message: string;
}

export interface ImportDuplicate {
  kind: 'strong' | 'potential';
  itemId: string;
  itemName: string;
  message: string;
  existingItem: WorkspaceItem;
}

export interface ImportPreviewField {
  key: string;
  label: string;
  newValue: string;
  /** Null when there is no existing item or it has no such value. */
  oldValue: string | null;
  sensitive: boolean;
  changed: boolean;
}

export type ImportResolution = 'create' | 'update' | 'skip' | null;

export interface ImportReviewItem extends ImportCandidate {
  issues: ImportIssue[];
  duplicate?: ImportDuplicate;
  previewFields: ImportPreviewField[];
  status: 'valid' | 'invalid' | 'unsupported';
  /** Null while a decision is pending. */
  resolution: ImportResolution;
  /**
   * The row lacks what a new item needs but completes an existing one: it
   * may update that item or be skipped, never created.
   */
  updateOnly: boolean;
  targetItemId: string | null;
  summary: string;
}

/** A field's value: the top level for item fields, else `fields` first. */
function valueOf(source: ItemDraft | WorkspaceItem, key: string): unknown {
  const record: ItemDraft = { ...source };
  return isReservedItemField(key) ? record[key] : readField(record, key);
}

function textOf(source: ItemDraft | WorkspaceItem, key: string): string {
  return fieldText(valueOf(source, key));
}

/** Required fields by type, for drafts without a known template: the keys and the labels to name them by. */
const REQUIRED_BY_TYPE: Record<string, [key: string, label: string][]> = {
  website: [['url', 'url']],
  panel: [
    ['url', 'panelUrl'],
    ['username', 'loginAccount'],
  ],
  account: [
    ['username', 'username'],
    ['password', 'password'],
  ],
  database: [
    ['host', 'host'],
    ['database', 'databaseName'],
    ['username', 'username'],
  ],
  server: [
    ['host', 'host'],
    ['username', 'username'],
  ],
  apikey: [
    ['provider', 'provider'],
    ['key', 'apiKey'],
  ],
  aiprovider: [
    ['provider', 'aiProvider'],
    ['apiKey', 'apiKey'],
  ],
  platform: [['provider', 'platformName']],
};

const DEV_ACCESS_FIELDS = ['provider', 'url', 'content'];

/**
 * Missing required fields. A field counts when the source supplied it with
 * text, or when the template fills it by default (a database's type). Only
 * fields the form shows are required: a MySQL row needs no SQLite file path.
 */
function requiredFieldIssues(candidate: ImportCandidate, draft: ItemDraft, language: Language): ImportIssue[] {
  const template = getTemplate(draft.templateId, language);
  const isSecret = (key: string) => template?.fields.find((field) => field.key === key)?.secret ?? isSensitiveFieldKey(key);
  const supplied = (key: string) =>
    !isEmptyValue(valueOf(draft, key), isSecret(key)) &&
    (candidate.providedFields.includes(key) || template?.defaultValues?.[key] !== undefined);
  const missing = (field: string, label: string): ImportIssue => ({
    code: 'missing-required',
    severity: 'error',
    field,
    message: importText('review.fillIn', { field: label }, language),
  });
  const devAccess: ImportIssue = { code: 'missing-required', severity: 'error', message: importText('review.devAccessNeedsField', {}, language) };
  const type = template?.formType ?? String(draft.type ?? '');
  const issues: ImportIssue[] = [];
  if (template) {
    for (const field of template.fields) {
      if (field.required && isFieldVisible(field, draft) && !supplied(field.key)) issues.push(missing(field.key, field.label));
    }
  } else {
    for (const [key, label] of REQUIRED_BY_TYPE[type] ?? []) {
      if (!supplied(key)) issues.push(missing(key, importText(`review.requiredLabels.${label}`, {}, language)));
    }
  }
  if (type === 'devaccess' && !DEV_ACCESS_FIELDS.some(supplied)) issues.push(devAccess);
  return issues;
}

const IDENTITY_PARTS: Record<string, string[]> = {
  website: ['url'],
  panel: ['url', 'username'],
  account: ['loginUrl', 'username'],
  database: ['host', 'port', 'database', 'username'],
  server: ['host', 'port', 'username'],
  apikey: ['provider', 'endpoint', 'key'],
  aiprovider: ['provider', 'endpoint', 'defaultModel'],
  platform: ['platformType', 'provider', 'consoleUrl'],
  devaccess: ['accessType', 'provider', 'url', 'username'],
};

/** The identity of an item of its type: its identity parts, lower-cased; null when one is empty. */
function identityKey(source: ItemDraft | WorkspaceItem, type: string): string | null {
  const parts = (IDENTITY_PARTS[type] ?? []).map((key) => textOf(source, key));
  if (parts.length === 0 || parts.some((part) => !part)) return null;
  return parts.map((part) => part.toLowerCase()).join('::');
}

function findDuplicate(draft: ItemDraft, existingItems: readonly WorkspaceItem[], language: Language): ImportDuplicate | undefined {
  const type = String(draft.type ?? '');
  const sameType = existingItems.filter((item) => item.type === type);
  const key = identityKey(draft, type);
  const strong = key === null ? undefined : sameType.find((item) => identityKey(item, type) === key);
  if (strong) {
    return { kind: 'strong', itemId: strong.id, itemName: strong.name, message: importText('review.duplicate', { name: strong.name }, language), existingItem: strong };
  }
  const name = textOf(draft, 'name').toLowerCase();
  const potential = name ? sameType.find((item) => item.name.trim().toLowerCase() === name) : undefined;
  if (!potential) return undefined;
  return {
    kind: 'potential',
    itemId: potential.id,
    itemName: potential.name,
    message: importText('review.potentialDuplicate', { name: potential.name }, language),
    existingItem: potential,
  };
}

/** A value as the review table shows it; a secret exactly, so that revealing it shows every space. */
function displayValue(value: unknown, secret: boolean): string {
  if (secret && typeof value === 'string') return value;
  if (Array.isArray(value)) return value.map((entry) => fieldText(entry)).filter(Boolean).join(', ');
  if (typeof value === 'object' && value !== null) {
    const entries = Object.entries(value).filter(([, entry]) => entry !== '' && entry !== null && entry !== undefined);
    return entries.length > 0 ? JSON.stringify(Object.fromEntries(entries)) : '';
  }
  return fieldText(value);
}

/**
 * The preview rows: the name and the provided fields, with a `metadata`
 * record shown entry by entry ("metadata.KEY"), so that each secret in it is
 * masked on its own.
 */
function previewFields(candidate: ImportCandidate, draft: ItemDraft, duplicate: ImportDuplicate | undefined, language: Language): ImportPreviewField[] {
  const template = getTemplate(draft.templateId, language);
  const keys = [...new Set(['name', ...candidate.providedFields])].filter((key) => valueOf(draft, key) !== undefined);
  const metadata = valueOf(draft, 'metadata');
  const metadataRows = keys.includes('metadata') && isRecord(metadata) ? metadataPreview(draft, metadata, template, duplicate) : [];
  return [...fieldPreview(keys.filter((key) => key !== 'metadata' || !isRecord(metadata)), draft, template, duplicate, language), ...metadataRows];
}

function metadataPreview(draft: ItemDraft, metadata: Record<string, unknown>, template: TemplateRecord | undefined, duplicate: ImportDuplicate | undefined): ImportPreviewField[] {
  const oldMetadata = duplicate ? valueOf(duplicate.existingItem, 'metadata') : undefined;
  return Object.entries(metadata)
    .filter(([, value]) => !isEmptyValue(value as FieldValue, true))
    .map(([key, value]) => {
      const sensitive = isSecretMetadataKey(draft, template, key);
      const newValue = displayValue(value, sensitive);
      const old = isRecord(oldMetadata) ? oldMetadata[key] : undefined;
      const oldValue = old === undefined ? null : displayValue(old, sensitive);
      return { key: `metadata.${key}`, label: key, newValue, oldValue, sensitive, changed: oldValue === null || oldValue !== newValue };
    });
}

function fieldPreview(
  keys: string[],
  draft: ItemDraft,
  template: TemplateRecord | undefined,
  duplicate: ImportDuplicate | undefined,
  language: Language,
): ImportPreviewField[] {
  return keys.map((key) => {
    const templateField = template?.fields.find((field) => field.key === key);
    const label =
      key === 'relatedDocIds' ? importText('review.requiredLabels.relatedDocIds', {}, language) : (templateField?.label ?? fieldLabel(key, language));
    const sensitive = templateField?.secret === true || isSensitiveFieldKey(key);
    const newValue = displayValue(valueOf(draft, key), sensitive);
    const old = duplicate ? valueOf(duplicate.existingItem, key) : undefined;
    const oldValue = old === undefined ? null : displayValue(old, sensitive);
    return { key, label, newValue, oldValue, sensitive, changed: oldValue === null || oldValue !== newValue };
  });
}

const SUMMARY_PARTS: Record<string, (draft: ItemDraft) => string[]> = {
  website: (draft) => [textOf(draft, 'url')],
  panel: (draft) => [textOf(draft, 'url'), textOf(draft, 'username')],
  account: (draft) => [textOf(draft, 'loginUrl'), textOf(draft, 'username')],
  database: (draft) => [[textOf(draft, 'host'), textOf(draft, 'port')].filter(Boolean).join(':'), textOf(draft, 'database'), textOf(draft, 'username')],
  server: (draft) => [[textOf(draft, 'host'), textOf(draft, 'port')].filter(Boolean).join(':'), textOf(draft, 'username')],
  apikey: (draft) => [textOf(draft, 'provider'), textOf(draft, 'endpoint')],
  aiprovider: (draft) => [textOf(draft, 'provider'), textOf(draft, 'defaultModel')],
  platform: (draft) => [textOf(draft, 'provider'), textOf(draft, 'consoleUrl')],
  devaccess: (draft) => [textOf(draft, 'provider'), textOf(draft, 'url')],
};

function summaryOf(draft: ItemDraft, language: Language): string {
  const type = String(draft.type ?? '');
  const parts = [
    recognitionText(`typeLabels.${type}`, {}, language).replace(/^devWorkspace\..*$/, type),
    textOf(draft, 'name') || importText('review.untitled', {}, language),
    ...(SUMMARY_PARTS[type]?.(draft) ?? []),
  ];
  return parts.filter(Boolean).join(' · ');
}

/** One candidate reviewed against the items of the project it is imported into. */
export function reviewCandidate(
  candidate: ImportCandidate,
  existingItems: readonly WorkspaceItem[],
  language: Language = readLanguage(),
): ImportReviewItem {
  const { draft } = candidate;
  if (!draft) {
    return {
      ...candidate,
      issues: [{ code: 'unsupported', severity: 'warning', message: candidate.unsupportedReason || importText('review.unrecognizedRecord', {}, language) }],
      previewFields: [],
      status: 'unsupported',
      resolution: 'skip',
      updateOnly: false,
      targetItemId: null,
      summary: candidate.unsupportedReason || importText('review.unrecognizedRow', {}, language),
    };
  }
  const warnings: ImportIssue[] = candidate.warnings.map((message) => ({ code: 'warning', severity: 'warning', message }));
  const errors = requiredFieldIssues(candidate, draft, language);
  const invalid = validateItem(draft, language);
  // The validation often names a field the required-field check already named.
  if (invalid && !errors.some((issue) => issue.message === invalid)) errors.push({ code: 'invalid', severity: 'error', message: invalid });
  const reviewed = (issues: ImportIssue[], duplicate: ImportDuplicate | undefined) => ({
    ...candidate,
    issues,
    ...(duplicate && { duplicate }),
    previewFields: previewFields(candidate, draft, duplicate, language),
    summary: summaryOf(draft, language),
  });

  if (errors.length > 0) {
    // A row that only changes some values of an existing item (a new password) is an update of it.
    const completed = findDuplicate(draft, existingItems, language);
    if (completed && validateItem({ ...completed.existingItem, ...patchOf(draft, candidate.providedFields, completed.existingItem) }, language) === null) {
      const note: ImportIssue = { code: 'missing-required', severity: 'warning', message: importText('review.updateOnly', { name: completed.itemName }, language) };
      return { ...reviewed([...warnings, note], completed), status: 'valid', resolution: null, updateOnly: true, targetItemId: completed.itemId };
    }
    return { ...reviewed([...warnings, ...errors], undefined), status: 'invalid', resolution: 'skip', updateOnly: false, targetItemId: null };
  }
  const duplicate = findDuplicate(draft, existingItems, language);
  const issues = duplicate
    ? [...warnings, { code: duplicate.kind === 'strong' ? 'duplicate' : 'potential-duplicate', severity: 'warning', message: duplicate.message } satisfies ImportIssue]
    : warnings;
  const strong = duplicate?.kind === 'strong';
  return {
    ...reviewed(issues, duplicate),
    status: 'valid',
    resolution: strong ? null : 'create',
    updateOnly: false,
    targetItemId: strong ? duplicate.itemId : null,
  };
}

export function reviewCandidates(
  candidates: readonly ImportCandidate[],
  existingItems: readonly WorkspaceItem[],
  language: Language = readLanguage(),
): ImportReviewItem[] {
  return candidates.map((candidate) => reviewCandidate(candidate, existingItems, language));
}

// --- decisions ----------------------------------------------------------------------------

/** The user's decision for one item; "update" writes to the duplicate's item. */
export function setResolution(items: readonly ImportReviewItem[], id: string, resolution: Exclude<ImportResolution, null>): ImportReviewItem[] {
  return items.map((item) => {
    if (item.id !== id || item.status !== 'valid') return item;
    if (resolution === 'update' && !item.duplicate) return item;
    if (resolution === 'create' && item.updateOnly) return item;
    return { ...item, resolution, targetItemId: resolution === 'update' ? item.duplicate!.itemId : item.targetItemId };
  });
}

/**
 * One decision for every valid item that has a duplicate. "update" leaves
 * potential duplicates alone, except rows that can only update; "create"
 * leaves those alone.
 */
export function resolveAllDuplicates(items: readonly ImportReviewItem[], resolution: Exclude<ImportResolution, null>): ImportReviewItem[] {
  return items.map((item) => {
    if (item.status !== 'valid' || !item.duplicate) return item;
    if (resolution === 'update' && item.duplicate.kind !== 'strong' && !item.updateOnly) return item;
    return setResolution([item], item.id, resolution)[0]!;
  });
}

export interface ImportPlan {
  createCount: number;
  updateCount: number;
  /** Invalid, unsupported and skipped items. */
  skipCount: number;
  /** Valid items with a strong duplicate and no decision yet. */
  pendingCount: number;
  canExecute: boolean;
}

export function importPlan(items: readonly ImportReviewItem[]): ImportPlan {
  const valid = items.filter((item) => item.status === 'valid');
  const count = (resolution: ImportResolution) => valid.filter((item) => item.resolution === resolution).length;
  const pendingCount = count(null);
  return {
    createCount: count('create'),
    updateCount: count('update'),
    skipCount: items.length - valid.length + count('skip'),
    pendingCount,
    canExecute: valid.length > 0 && pendingCount === 0,
  };
}

export function planText(plan: ImportPlan, language: Language = readLanguage()): string {
  return importText('review.plan', { createCount: plan.createCount, updateCount: plan.updateCount, skipCount: plan.skipCount }, language);
}

// --- execution ----------------------------------------------------------------------------

/** The patch an update writes: only what the source supplied, into the existing item's values. */
function patchOf(draft: ItemDraft, providedFields: readonly string[], existing: WorkspaceItem): ItemDraft {
  const patch: ItemDraft = {};
  const fields: FieldValues = { ...existing.fields };
  let copied = false;
  for (const key of new Set(providedFields)) {
    if (isReservedItemField(key)) {
      if (draft[key] !== undefined) patch[key] = draft[key];
      continue;
    }
    const value = readField(draft, key);
    if (value === undefined) continue;
    // The row's extra values join the item's metadata: what the row does not hold stays.
    const current = fields[key];
    fields[key] = key === 'metadata' && isRecord(value) && isRecord(current) ? { ...current, ...(value as FieldValues) } : (value as FieldValue);
    copied = true;
  }
  if (copied) patch.fields = fields;
  return patch;
}

/** The store operations an import is carried out with, on one project. */
export interface ImportTarget {
  addItems(drafts: ItemDraft[]): Promise<unknown>;
  updateItem(itemId: string, changes: ItemDraft): Promise<unknown>;
  findItem(itemId: string): WorkspaceItem | undefined;
}

export interface ImportOutcome {
  created: number;
  updated: number;
  skipped: number;
}

/**
 * Adds every valid item decided "create" in one write, then updates each
 * valid item decided "update" in order; an update whose item is gone counts
 * as skipped. Items written before a failure stay written.
 */
export async function executeImport(items: readonly ImportReviewItem[], target: ImportTarget): Promise<ImportOutcome> {
  const valid = items.filter((item) => item.status === 'valid');
  const creates = valid.filter((item) => item.resolution === 'create');
  if (creates.length > 0) await target.addItems(creates.map((item) => item.draft!));
  let updated = 0;
  for (const item of valid.filter((entry) => entry.resolution === 'update')) {
    const existing = target.findItem(item.targetItemId ?? item.duplicate?.itemId ?? '');
    if (!existing) continue;
    await target.updateItem(existing.id, patchOf(item.draft!, item.providedFields, existing));
    updated += 1;
  }
  return { created: creates.length, updated, skipped: items.length - creates.length - updated };
}
