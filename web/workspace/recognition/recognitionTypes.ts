// The records of paste recognition: the normalised input, the evidence the
// extractors find in it, and the result handed to the paste drawer and the
// import of config files.
import type { ItemType } from '../model/types';

export interface RecognitionInput {
  /** The normalised text. */
  rawText: string;
  /** Its non-empty trimmed lines; line numbers index this list. */
  lines: string[];
  /** How far each of those lines was indented (YAML nesting). */
  indents: number[];
}

export type EvidenceSource = 'privateKey' | 'json' | 'header' | 'ssh' | 'kv' | 'env' | 'conn' | 'tokens';

export type ExtractorName =
  | 'private-key'
  | 'json'
  | 'json.connection'
  | 'table'
  | 'table.connection'
  | 'ssh'
  | 'ssh.command'
  | 'key-value'
  | 'key-value.connection'
  | 'connection-string'
  | 'tokens';

/** One claim that a field has a value. */
export interface Evidence {
  /** A recognised field key, or "metadata". */
  field: string;
  /** For "metadata" evidence: the key as written. */
  metadataKey?: string;
  value: string | number;
  source: EvidenceSource;
  priority: number;
  confidence: number;
  extractor: ExtractorName;
  lineNumbers: number[];
  rawKey?: string;
  rawValue?: string;
}

export type RecognizedFields = Record<string, string | number | Record<string, string>>;

export interface PreviewField {
  key: string;
  label: string;
  value: string;
  source: EvidenceSource;
  confidence: number;
}

export interface TypeCandidate {
  type: ItemType;
  score: number;
  confidence: number;
  reason: string;
}

export type RecognitionWarningType = 'conflict' | 'missing-required' | 'low-confidence';

export interface RecognitionWarning {
  type: RecognitionWarningType;
  message: string;
}

export interface RecognitionResult {
  suggestedType: ItemType;
  confidence: number;
  reason: string;
  /** Merged field values; `metadata` holds the keys no field took. */
  fields: RecognizedFields;
  /** The key each field's value was written under, where it had one ("DB_HOST" for `host`). */
  writtenKeys: Record<string, string>;
  previewFields: PreviewField[];
  leftoverLines: string[];
  rawText: string;
  candidates: TypeCandidate[];
  warnings: RecognitionWarning[];
}
