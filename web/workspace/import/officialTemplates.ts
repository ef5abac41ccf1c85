// The official import templates: one sheet (or one CSV file) per template,
// with the seven base columns and the template's own fields. Writing blank
// templates, and reading filled-in ones into candidates.
import { readLanguage, type Language } from '../../shell/i18n/language';
import { draftFromTemplate } from '../model/drafts';
import { isRecord, readField, setDraftField } from '../model/fieldValues';
import { isSensitiveFieldKey } from '../model/sensitiveFields';
import type { FieldValues } from '../model/types';
import { getTemplate, officialTemplates } from '../templates/templateCatalogue';
import type { TemplateRecord } from '../templates/templateTypes';
import { expiryTime } from '../views/formRules';
import { csvCell, keepFilled, readCsv } from './csvReader';
import {
  decodeText,
  foldHeader,
  foldRecord,
  importedValue,
  isSecretField,
  normalizeDraft,
  type ImportCandidate,
  type ImportFile,
  type ImportReadResult,
} from './importCandidates';
import { importError, importText } from './importMessages';
import { loadSpreadsheets } from './spreadsheets';

export interface TemplateColumn {
  key: string;
  /** The column's English header: the key. */
  label: string;
  zhLabel: string;
  required: boolean;
}

export interface OfficialTemplateDescriptor {
  templateId: string;
  categoryId: string;
  type: string;
  fileSlug: string;
  label: string;
  columns: TemplateColumn[];
  sampleRows: Record<string, string>[];
}

const BASE_COLUMNS: TemplateColumn[] = [
  { key: 'name', label: 'name', zhLabel: '名称', required: true },
  { key: 'environment', label: 'environment', zhLabel: '环境', required: false },
  { key: 'status', label: 'status', zhLabel: '状态', required: false },
  { key: 'tags', label: 'tags', zhLabel: '标签', required: false },
  { key: 'expiresAt', label: 'expiresAt', zhLabel: '到期时间', required: false },
  { key: 'note', label: 'note', zhLabel: '备注', required: false },
  { key: 'relatedDocIds', label: 'relatedDocIds', zhLabel: '关联文档ID', required: false },
];

export const TEMPLATE_WORKBOOK_NAMES: Record<Language, string> = {
  'zh-CN': 'dev-workspace-template.zh-CN.xlsx',
  'en-US': 'dev-workspace-template.xlsx',
};

/** The official templates in their order, with their columns in both languages. */
export function officialTemplateDescriptors(language: Language = readLanguage()): OfficialTemplateDescriptor[] {
  return officialTemplates(language).map((template) => {
    const zhFields = getTemplate(template.id, 'zh-CN')?.fields ?? [];
    const columns = [...BASE_COLUMNS];
    for (const field of template.fields) {
      if (field.key === 'name' || columns.some((column) => column.key === field.key)) continue;
      const zhLabel = zhFields.find((zhField) => zhField.key === field.key)?.label ?? field.label;
      columns.push({ key: field.key, label: field.key, zhLabel, required: field.required });
    }
    return {
      templateId: template.id,
      categoryId: template.categoryId,
      type: template.formType,
      fileSlug: template.officialTemplate?.fileSlug ?? template.id,
      label: template.name,
      columns,
      sampleRows: template.officialTemplate?.sampleRows ?? [],
    };
  });
}

export function findDescriptor(templateIdOrSlug: string, language: Language = readLanguage()): OfficialTemplateDescriptor | undefined {
  return officialTemplateDescriptors(language).find(
    (descriptor) => descriptor.templateId === templateIdOrSlug || descriptor.fileSlug === templateIdOrSlug,
  );
}

function columnHeader(column: TemplateColumn, language: Language): string {
  return language === 'zh-CN' ? column.zhLabel : column.label;
}

/** A sheet name: no \ / : ? * [ ], single spaces, at most 31 characters. */
function safeSheetName(name: string): string {
  return name
    .replace(/[\\/:?*[\]]/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .slice(0, 31);
}

export function sheetName(descriptor: OfficialTemplateDescriptor, language: Language): string {
  return safeSheetName(language === 'zh-CN' ? zhLabelOf(descriptor) : descriptor.fileSlug);
}

function zhLabelOf(descriptor: OfficialTemplateDescriptor): string {
  return getTemplate(descriptor.templateId, 'zh-CN')?.name ?? descriptor.label;
}

/** The header line and one line per sample row, LF-separated and LF-terminated. */
export function templateCsvText(templateId: string, language: Language = readLanguage()): string {
  const descriptor = findDescriptor(templateId, language);
  if (!descriptor) throw importError('buildUnknownTemplate', {}, language);
  const lines = [
    descriptor.columns.map((column) => csvCell(columnHeader(column, language))).join(','),
    ...descriptor.sampleRows.map((row) => descriptor.columns.map((column) => csvCell(row[column.key] ?? '')).join(',')),
  ];
  return `${lines.join('\n')}\n`;
}

export function templateCsvFileName(templateId: string, language: Language = readLanguage()): string {
  const descriptor = findDescriptor(templateId, language);
  if (!descriptor) throw importError('exportUnknownTemplate', {}, language);
  return `dev-workspace-${descriptor.fileSlug}-template${language === 'zh-CN' ? '.zh-CN' : ''}.csv`;
}

/** The workbook of every official template, one sheet each with its sample rows, as XLSX bytes. */
export async function templateWorkbookBytes(language: Language = readLanguage()): Promise<Uint8Array> {
  const { Workbook } = await loadSpreadsheets();
  const workbook = new Workbook();
  for (const descriptor of officialTemplateDescriptors(language)) {
    const sheet = workbook.addWorksheet(sheetName(descriptor, language));
    sheet.addRow(descriptor.columns.map((column) => columnHeader(column, language)));
    for (const row of descriptor.sampleRows) sheet.addRow(descriptor.columns.map((column) => row[column.key] ?? ''));
  }
  return new Uint8Array(await workbook.xlsx.writeBuffer());
}

// --- reading -----------------------------------------------------------------------------

interface RowSource {
  kind: 'official-template-xlsx' | 'official-template-csv';
  filename: string;
  /** The sheet (workbooks) or the template id (CSV files). */
  sheetName: string;
  rowNumber: number;
}

const LIST_SEPARATORS = /[,\n;|]+/;

function splitList(value: string): string[] {
  return [...new Set(value.split(LIST_SEPARATORS).map((part) => part.trim()).filter(Boolean))];
}

/** A date written without a time: "2030-01-31", "2030/1/31", "2030.01.31", "2030年1月31日". */
const DAY_ONLY = /^(\d{4})\s*[-/.年]\s*(\d{1,2})\s*[-/.月]\s*(\d{1,2})\s*日?$/;

/**
 * An expiry: a day without a time is that day where the user is, kept as the
 * item form keeps it (23:59:59 local time), so that it never shows as the
 * day before west of Greenwich; a moment with a time or zone as written.
 */
function parseDate(value: string): number | undefined {
  const text = value.trim();
  if (!text) return undefined;
  const day = DAY_ONLY.exec(text);
  if (day) return expiryTime(`${day[1]}-${day[2]!.padStart(2, '0')}-${day[3]!.padStart(2, '0')}`);
  const time = Date.parse(text);
  return Number.isFinite(time) ? time : undefined;
}

/** A cell as the field keeps it: a number field's number as a number, a secret exactly, other text trimmed. */
function columnValue(raw: string, key: string, template: TemplateRecord | undefined): string | number {
  const numeric = template?.fields.find((field) => field.key === key)?.type === 'number' && /^-?\d+(\.\d+)?$/.test(raw.trim());
  return numeric ? Number(raw.trim()) : importedValue(raw, isSecretField(key, template));
}

/** One row of a template sheet or file as a candidate of that template. */
export function templateRowCandidate(
  descriptor: OfficialTemplateDescriptor,
  values: Record<string, string>,
  source: RowSource,
  language: Language,
): ImportCandidate {
  const template = getTemplate(descriptor.templateId, language);
  const draft = draftFromTemplate(descriptor.type, template);
  const row = foldRecord(values);
  const provided: string[] = [];
  for (const column of descriptor.columns) {
    // A secret of spaces is still a secret; other cells count when they hold text.
    const secret = isSecretField(column.key, template);
    const found = [column.key, column.label, column.zhLabel].map(foldHeader).find((key) => (secret ? row.get(key) : row.get(key)?.trim()));
    if (!found) continue;
    const raw = row.get(found)!;
    provided.push(column.key);
    if (column.key === 'name') draft.name = raw.trim();
    else if (column.key === 'tags' || column.key === 'relatedDocIds') draft[column.key] = splitList(raw);
    else if (column.key === 'expiresAt') {
      const time = parseDate(raw);
      if (time === undefined) delete draft.expiresAt;
      else draft.expiresAt = time;
    } else if (column.key === 'environment' || column.key === 'status') (draft as Record<string, unknown>)[column.key] = raw.trim();
    else setDraftField(draft, column.key, columnValue(raw, column.key, template));
  }
  // Columns the template has none for (a user's own) are kept under their headers, never dropped.
  const known = new Set(descriptor.columns.flatMap((column) => [column.key, column.label, column.zhLabel].map(foldHeader)));
  const extras = Object.entries(values).filter(([header, value]) => !known.has(foldHeader(header)) && value.trim() !== '');
  if (extras.length > 0) {
    const metadata = readField(draft, 'metadata');
    const kept = Object.fromEntries(extras.map(([header, value]) => [header.trim(), importedValue(value, isSensitiveFieldKey(header))]));
    setDraftField(draft, 'metadata', { ...(isRecord(metadata) ? (metadata as FieldValues) : {}), ...kept });
    provided.push('metadata');
  }
  const normalized = normalizeDraft(draft);
  return {
    id: ['template', source.filename, source.sheetName, source.rowNumber].join(':'),
    sourceKind: source.kind,
    sourceLabel: importText('rowLabel', { filename: source.kind === 'official-template-xlsx' ? source.sheetName : source.filename, rowNumber: source.rowNumber }, language),
    source: { filename: source.filename, rowNumber: source.rowNumber, ...(source.kind === 'official-template-xlsx' && { sheetName: source.sheetName }) },
    targetType: descriptor.type,
    targetTemplateId: descriptor.templateId,
    targetCategoryId: descriptor.categoryId,
    draft: normalized,
    providedFields: provided,
    warnings: [],
  };
}

const TEMPLATE_CSV_NAME = /^dev-workspace-([a-z0-9-]+)-template(?:\.[a-z-]+)?\.csv$/i;

/**
 * The template of a template CSV: the one its file name names, else the
 * chosen one. The name wins because the wizard always has a choice (its
 * first template until the user picks another), while a file it wrote for
 * a template holds that template's columns.
 */
function csvTemplate(fileName: string, chosen: string | undefined, language: Language): OfficialTemplateDescriptor {
  const named = TEMPLATE_CSV_NAME.exec(fileName)?.[1]?.toLowerCase();
  const byName = named ? findDescriptor(named, language) : undefined;
  if (byName) return byName;
  const id = chosen || named;
  if (!id) throw importError('csvTemplateMissing', {}, language);
  const descriptor = findDescriptor(id, language);
  if (!descriptor) throw importError('unknownOfficialTemplate', {}, language);
  return descriptor;
}

function readTemplateCsv(file: ImportFile, chosenTemplateId: string | undefined, language: Language): ImportReadResult {
  const descriptor = csvTemplate(file.name, chosenTemplateId, language);
  const { text, encoding } = decodeText(file.bytes);
  const table = readCsv(text);
  const candidates = table.records.map((record) =>
    templateRowCandidate(
      descriptor,
      record.values,
      { kind: 'official-template-csv', filename: file.name, sheetName: descriptor.templateId, rowNumber: record.rowNumber },
      language,
    ),
  );
  return { source: 'official-template', delimiter: table.delimiter, encoding, candidates };
}

async function readTemplateWorkbook(file: ImportFile, language: Language): Promise<ImportReadResult> {
  const { Workbook, cellText } = await loadSpreadsheets();
  const workbook = new Workbook();
  try {
    await workbook.xlsx.load(file.bytes.slice().buffer as ArrayBuffer);
  } catch {
    throw importError('readFailed', {}, language);
  }
  const candidates: ImportCandidate[] = [];
  for (const descriptor of officialTemplateDescriptors(language)) {
    const sheet = workbook.getWorksheet(descriptor.fileSlug) ?? workbook.getWorksheet(sheetName(descriptor, 'zh-CN'));
    if (!sheet) continue;
    const header: string[] = [];
    sheet.getRow(1).eachCell({ includeEmpty: true }, (cell, column) => {
      header[column - 1] = cellText(cell.value).trim() || `field_${column}`;
    });
    sheet.eachRow({ includeEmpty: false }, (row, rowNumber) => {
      if (rowNumber === 1) return;
      const values: Record<string, string> = Object.create(null) as Record<string, string>;
      header.forEach((name, index) => keepFilled(values, name, cellText(row.getCell(index + 1).value)));
      if (Object.values(values).every((value) => !value.trim())) return;
      candidates.push(
        templateRowCandidate(descriptor, values, { kind: 'official-template-xlsx', filename: file.name, sheetName: sheet.name, rowNumber }, language),
      );
    });
  }
  return { source: 'official-template', delimiter: null, encoding: null, candidates };
}

/** A filled-in official template: a workbook, or the CSV file of one template. */
export function readOfficialTemplateFile(
  file: ImportFile,
  chosenTemplateId: string | undefined,
  language: Language = readLanguage(),
): Promise<ImportReadResult> {
  const extension = file.name.toLowerCase().split('.').pop();
  if (extension === 'xlsx') return readTemplateWorkbook(file, language);
  if (extension === 'csv') return Promise.resolve().then(() => readTemplateCsv(file, chosenTemplateId, language));
  return Promise.reject(importError('onlyTemplateFiles', {}, language));
}
