// The XLSX library, loaded when a workbook is first read or written so that
// it costs nothing at start-up.
import type { CellValue, Workbook } from 'exceljs';

export interface Spreadsheets {
  Workbook: new () => Workbook;
  /** A cell's value as the text a user sees in it. */
  cellText: (value: CellValue) => string;
}

function cellText(value: CellValue): string {
  if (value === null || value === undefined) return '';
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  // A date cell holds a day at midnight UTC (the workbook knows no zone): it reads as that day.
  if (value instanceof Date) return value.getUTCHours() + value.getUTCMinutes() + value.getUTCSeconds() === 0 ? value.toISOString().slice(0, 10) : value.toISOString();
  if ('richText' in value) return value.richText.map((run) => run.text).join('');
  if ('formula' in value || 'sharedFormula' in value) return cellText((value.result ?? null) as CellValue);
  if ('text' in value) return cellText(value.text as CellValue);
  return '';
}

type ExcelModule = typeof import('exceljs');

let loading: Promise<Spreadsheets> | null = null;

export function loadSpreadsheets(): Promise<Spreadsheets> {
  loading ??= import('exceljs').then((module) => {
    // The browser build is a UMD bundle and Node's a CommonJS module: either way the API is the default export.
    const loaded = module as unknown as ExcelModule & { default?: ExcelModule };
    return { Workbook: (loaded.default ?? loaded).Workbook, cellText };
  });
  return loading;
}
