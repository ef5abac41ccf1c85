// What every import reader produces: one candidate per row or record, with
// the draft it would add (or why it cannot), and the helpers they share.
import { normalizeItem, PERSONAL_SCOPE } from '../model/normalize';
import { isSensitiveFieldKey } from '../model/sensitiveFields';
import type { ItemDraft } from '../model/types';
import type { TemplateRecord } from '../templates/templateTypes';
import type { CsvDelimiter } from './csvReader';

export type ImportSourceKind = 'official-template-xlsx' | 'official-template-csv' | 'password-csv' | 'structured-config-file';

export type PasswordProvider = 'chrome' | 'bitwarden' | '1password';

export interface ImportCandidate {
  /** The reader ("template", "password", "structured") and a key, joined by colons. */
  id: string;
  sourceKind: ImportSourceKind;
  sourceLabel: string;
  source: { filename: string; rowNumber: number; sheetName?: string; provider?: PasswordProvider };
  targetType: string;
  targetTemplateId: string;
  targetCategoryId: string;
  /** Null when the row cannot be imported. */
  draft: ItemDraft | null;
  /** The field keys the source really supplied. */
  providedFields: string[];
  warnings: string[];
  unsupportedReason?: string;
}

/** The three sources the wizard offers. */
export type ImportSource = 'official-template' | 'password-csv' | 'structured-config';

export interface ImportReadResult {
  source: ImportSource;
  /** The CSV delimiter, for CSV files. */
  delimiter: CsvDelimiter | null;
  /** The text encoding the file was read in, for text files (not workbooks). */
  encoding: TextEncodingName | null;
  candidates: ImportCandidate[];
}

/** A file chosen for import: its name and its bytes. */
export interface ImportFile {
  name: string;
  bytes: Uint8Array;
}

export type TextEncodingName = 'UTF-8' | 'UTF-16LE' | 'UTF-16BE' | 'GB18030';

export interface DecodedText {
  text: string;
  encoding: TextEncodingName;
}

const BYTE_ORDER_MARKS: [bytes: number[], encoding: TextEncodingName, label: string][] = [
  [[0xef, 0xbb, 0xbf], 'UTF-8', 'utf-8'],
  [[0xff, 0xfe], 'UTF-16LE', 'utf-16le'],
  [[0xfe, 0xff], 'UTF-16BE', 'utf-16be'],
];

/**
 * A text file's text and the encoding it was read in: the one its
 * byte-order mark names, else UTF-8 when every byte sequence is valid
 * UTF-8, else GB18030 (what a spreadsheet program on a Chinese system saves
 * CSV files in; it also reads GBK and GB2312).
 */
export function decodeText(bytes: Uint8Array): DecodedText {
  for (const [mark, encoding, label] of BYTE_ORDER_MARKS) {
    if (mark.every((byte, index) => bytes[index] === byte)) {
      return { text: new TextDecoder(label).decode(bytes.subarray(mark.length)), encoding };
    }
  }
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes), encoding: 'UTF-8' };
  } catch {
    return { text: new TextDecoder('gb18030').decode(bytes), encoding: 'GB18030' };
  }
}

export function fileText(file: ImportFile): string {
  return decodeText(file.bytes).text;
}

/** Header keys compared folded: lower case without white space, "_", ".", "-", "/", "(" and ")". */
export function foldHeader(key: string): string {
  return key.trim().toLowerCase().replace(/[\s_.\-/()]+/g, '');
}

/** The record's values under folded keys; the first non-empty value of a key wins. */
export function foldRecord(values: Record<string, string>): Map<string, string> {
  const folded = new Map<string, string>();
  for (const [key, value] of Object.entries(values)) {
    const name = foldHeader(key);
    if (!folded.get(name)) folded.set(name, value);
  }
  return folded;
}

/** Whether a field's value is a secret, kept exactly as written: a secret template field or a sensitive key. */
export function isSecretField(key: string, template: TemplateRecord | undefined): boolean {
  return template?.fields.find((field) => field.key === key)?.secret === true || isSensitiveFieldKey(key);
}

/** The value as an import keeps it: secrets byte for byte, everything else trimmed. */
export function importedValue(value: string, secret: boolean): string {
  return secret ? value : value.trim();
}

/** A draft by the load rules of stored items, without the identity and times an item gets when it is added. */
export function normalizeDraft(draft: ItemDraft, now = Date.now()): ItemDraft | null {
  const item = normalizeItem(draft, 0, PERSONAL_SCOPE, now);
  if (!item) return null;
  const { id: _id, workspaceId: _workspace, projectId: _project, createdAt: _created, updatedAt: _updated, ...rest } = item;
  return { ...rest, lifecycleEvents: [] };
}
