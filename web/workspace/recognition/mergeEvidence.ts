// Merging evidence into field values: per field the claim of highest
// priority (then confidence) wins; close rivals with another value raise a
// conflict warning.
import type { Language } from '../../shell/i18n/language';
import { isSensitiveFieldKey } from '../model/sensitiveFields';
import { SECRET_FIELDS } from './fieldKeys';
import { fieldLabel } from './recognitionMessages';
import type { Evidence, PreviewField, RecognitionWarning, RecognizedFields } from './recognitionTypes';

export interface MergedEvidence {
  fields: RecognizedFields;
  /** The key each field's value was written under, where it had one. */
  writtenKeys: Record<string, string>;
  previewFields: PreviewField[];
  warnings: RecognitionWarning[];
  /** Line numbers whose evidence made it into the fields (a line whose values all lost is left over). */
  usedLines: Set<number>;
}

/** A claimed value as the field keeps it: ports as numbers, secrets exactly as written, other text trimmed. */
function cleanClaim(field: string, value: string | number): string | number | undefined {
  if (field === 'port') {
    const port = typeof value === 'number' ? value : Number(value);
    return Number.isFinite(port) ? port : undefined;
  }
  const text = String(value);
  if (!text.trim()) return undefined;
  return SECRET_FIELDS.has(field) ? text : text.trim();
}

const CONFLICT_MARGIN = 8;

/**
 * The merged fields. A value that loses to another value of the same field
 * is not dropped: it is kept in `metadata` under the key it was written
 * under ("REDIS_HOST" beside the winning "DB_HOST"), or, for a secret
 * without a key that says so, as a numbered field of its own ("password2",
 * "secret2", …); so is any other value whose line the note will not take
 * (the user of a second database address). A conflict warning never shows a
 * secret's value.
 */
export function mergeEvidence(found: readonly Evidence[], language: Language): MergedEvidence {
  const usedLines = new Set<number>();
  const metadata: Record<string, string> = {};
  const groups = new Map<string, { evidence: Evidence; value: string | number }[]>();
  const use = (claim: Evidence) => claim.lineNumbers.forEach((line) => usedLines.add(line));
  for (const claim of found) {
    if (claim.field === 'metadata') {
      use(claim);
      if (claim.metadataKey) metadata[claim.metadataKey] = String(claim.value);
      continue;
    }
    const value = cleanClaim(claim.field, claim.value);
    if (value === undefined) {
      use(claim);
      continue;
    }
    const group = groups.get(claim.field) ?? [];
    group.push({ evidence: claim, value });
    groups.set(claim.field, group);
  }

  const fields: RecognizedFields = {};
  const writtenKeys: Record<string, string> = {};
  const previewFields: PreviewField[] = [];
  const warnings: RecognitionWarning[] = [];
  const keptByField = new Map<string, Set<string>>();
  const dropped: { field: string; text: string; lineNumbers: number[] }[] = [];
  for (const [field, group] of groups) {
    const ranked = [...group].sort((a, b) => b.evidence.priority - a.evidence.priority || b.evidence.confidence - a.evidence.confidence);
    const winner = ranked[0]!;
    fields[field] = winner.value;
    use(winner.evidence);
    if (winner.evidence.rawKey) writtenKeys[field] = winner.evidence.rawKey;
    const label = fieldLabel(field, language);
    previewFields.push({ key: field, label, value: String(winner.value), source: winner.evidence.source, confidence: winner.evidence.confidence });
    const secret = SECRET_FIELDS.has(field);
    const rival = ranked.find(
      (other) => other.value !== winner.value && other.evidence.priority >= winner.evidence.priority - CONFLICT_MARGIN,
    );
    if (rival) {
      const chosen = secret ? 'the highest-ranked value (hidden)' : String(winner.value);
      warnings.push({ type: 'conflict', message: `${label} had multiple candidates; selected ${chosen}` });
    }
    // A key written beside the winner's keeps its value even when equal ("REDIS_HOST" on the same host as "DB_HOST").
    const kept = new Set([String(winner.value)]);
    keptByField.set(field, kept);
    const numbered: string[] = [];
    for (const { evidence: claim, value } of ranked.slice(1)) {
      const text = String(value);
      const key = claim.rawKey;
      if (key && key !== winner.evidence.rawKey && (!secret || isSensitiveFieldKey(key))) {
        if (!Object.hasOwn(metadata, key)) metadata[key] = text;
      } else if (secret && !kept.has(text)) {
        numbered.push(text);
      } else if (!kept.has(text)) {
        // Its line is left over and lands in the note, unless other values of it were taken.
        dropped.push({ field, text, lineNumbers: claim.lineNumbers });
        continue;
      }
      kept.add(text);
      use(claim);
    }
    numbered.forEach((text, index) => {
      fields[`${field}${index + 2}`] = text;
    });
  }
  // A value whose line went into other fields would be found nowhere: it is kept numbered ("username2").
  for (const { field, text, lineNumbers } of dropped) {
    const kept = keptByField.get(field)!;
    if (kept.has(text) || !lineNumbers.every((line) => usedLines.has(line))) continue;
    let number = 2;
    while (fields[`${field}${number}`] !== undefined) number += 1;
    fields[`${field}${number}`] = text;
    kept.add(text);
  }
  if (Object.keys(metadata).length > 0) fields.metadata = metadata;
  return { fields, writtenKeys, previewFields, warnings, usedLines };
}
