// Config files (.env, .json, .yaml, .conf …) through paste recognition: a
// JSON file gives one record per object, any other file one record.
import { readLanguage, type Language } from '../../shell/i18n/language';
import { draftFromTemplate } from '../model/drafts';
import type { ItemDraft } from '../model/types';
import { toDraft } from '../recognition/recognitionDraft';
import { recognize } from '../recognition/recognize';
import { getTemplate } from '../templates/templateCatalogue';
import { stripByteOrderMark } from './csvReader';
import { decodeText, normalizeDraft, type ImportCandidate, type ImportFile, type ImportReadResult } from './importCandidates';
import { importError, importText } from './importMessages';

interface ConfigRecord {
  text: string;
}

function configRecords(file: ImportFile, text: string, language: Language): ConfigRecord[] {
  if (!file.name.toLowerCase().endsWith('.json')) return [{ text }];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw importError('jsonConfigShape', {}, language);
  }
  const list = Array.isArray(parsed) ? parsed : [parsed];
  if (list.some((entry) => typeof entry !== 'object' || entry === null || Array.isArray(entry))) throw importError('jsonConfigShape', {}, language);
  return list.map((entry) => ({ text: JSON.stringify(entry, null, 2) }));
}

/** Field keys of a draft that hold a value of the paste's own, not a template default. */
function recognizedKeys(draft: ItemDraft, language: Language): string[] {
  const blank = draftFromTemplate(String(draft.type), getTemplate(draft.templateId, language)).fields ?? {};
  return Object.entries(draft.fields ?? {})
    .filter(([key, value]) => value !== '' && value !== null && value !== undefined && JSON.stringify(value) !== JSON.stringify(blank[key]))
    .map(([key]) => key);
}

/**
 * The candidates of a config file. A file of one record that recognises as
 * nothing fails the read; in a file of several, such a record is reported as
 * unsupported and the others are still imported.
 */
export function readStructuredConfig(file: ImportFile, language: Language = readLanguage()): ImportReadResult {
  const decoded = decodeText(file.bytes);
  const text = stripByteOrderMark(decoded.text);
  if (!text.trim()) throw importError('configEmpty', {}, language);
  const records = configRecords(file, text, language);
  const several = records.length > 1;
  const candidates = records.map((record, index): ImportCandidate => {
    const recordNumber = index + 1;
    const suffix = index === 0 ? '' : importText('recordSuffix', { recordNumber }, language);
    const base = {
      id: ['structured', file.name, recordNumber].join(':'),
      sourceKind: 'structured-config-file' as const,
      sourceLabel: several ? importText('recordLabel', { filename: file.name, recordNumber }, language) : file.name,
      source: { filename: file.name, rowNumber: recordNumber },
    };
    const result = recognize(record.text, language);
    if (!result) {
      const unrecognized = importText('errors.configUnrecognized', { filename: file.name, suffix }, language);
      if (!several) throw importError('configUnrecognized', { filename: file.name, suffix }, language);
      return { ...base, targetType: '', targetTemplateId: '', targetCategoryId: '', draft: null, providedFields: [], warnings: [], unsupportedReason: unrecognized };
    }
    const draft = normalizeDraft(toDraft(result, result.suggestedType, language));
    if (!draft) throw importError('conversionFailed', {}, language);
    return {
      ...base,
      targetType: draft.type ?? result.suggestedType,
      targetTemplateId: draft.templateId ?? '',
      targetCategoryId: draft.categoryId ?? '',
      draft,
      providedFields: ['name', ...recognizedKeys(draft, language)],
      warnings: result.warnings.map((warning) => warning.message),
    };
  });
  return { source: 'structured-config', delimiter: null, encoding: decoded.encoding, candidates };
}
