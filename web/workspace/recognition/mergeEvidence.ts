// Merging evidence into field values: per field the claim of highest
// priority (then confidence) wins; close rivals with another value raise a
// conflict warning.
import type { Language } from '../../shell/i18n/language';
import { SECRET_FIELDS } from './fieldKeys';
import { fieldLabel } from './recognitionMessages';
import type { Evidence, PreviewField, RecognitionWarning, RecognizedFields } from './recognitionTypes';

export interface MergedEvidence {
  fields: RecognizedFields;
  previewFields: PreviewField[];
  warnings: RecognitionWarning[];
  /** Line numbers some evidence used. */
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
 * The merged fields. A secret that loses to another value of the same field
 * is not dropped: it is kept as a numbered field of its own ("password2",
 * "secret2", …), and a conflict warning never shows a secret's value.
 */
export function mergeEvidence(found: readonly Evidence[], language: Language): MergedEvidence {
  const usedLines = new Set<number>();
  const metadata: Record<string, string> = {};
  const groups = new Map<string, { evidence: Evidence; value: string | number }[]>();
  for (const claim of found) {
    for (const line of claim.lineNumbers) usedLines.add(line);
    if (claim.field === 'metadata') {
      if (claim.metadataKey) metadata[claim.metadataKey] = String(claim.value);
      continue;
    }
    const value = cleanClaim(claim.field, claim.value);
    if (value === undefined) continue;
    const group = groups.get(claim.field) ?? [];
    group.push({ evidence: claim, value });
    groups.set(claim.field, group);
  }

  const fields: RecognizedFields = {};
  const previewFields: PreviewField[] = [];
  const warnings: RecognitionWarning[] = [];
  for (const [field, group] of groups) {
    const ranked = [...group].sort((a, b) => b.evidence.priority - a.evidence.priority || b.evidence.confidence - a.evidence.confidence);
    const winner = ranked[0]!;
    fields[field] = winner.value;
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
    if (secret) keepOtherSecrets(fields, field, ranked.map((entry) => entry.value));
  }
  if (Object.keys(metadata).length > 0) fields.metadata = metadata;
  return { fields, previewFields, warnings, usedLines };
}

function keepOtherSecrets(fields: RecognizedFields, field: string, values: (string | number)[]): void {
  const distinct = [...new Set(values.map(String))];
  distinct.slice(1).forEach((value, index) => {
    fields[`${field}${index + 2}`] = value;
  });
}
