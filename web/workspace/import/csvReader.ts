// CSV files as records: a byte-order mark dropped, "," or ";" as the
// delimiter, quoted cells with delimiters, quotes and line breaks, CR, LF or
// CRLF line ends. Cells are kept byte for byte: what to trim is the reader's
// choice, never the parser's.

export type CsvDelimiter = ',' | ';';

export interface CsvRecord {
  /** The row in the file's table, the header being row 1. */
  rowNumber: number;
  /** The cells under their header names. */
  values: Record<string, string>;
}

export interface CsvTable {
  delimiter: CsvDelimiter;
  header: string[];
  records: CsvRecord[];
}

export function stripByteOrderMark(text: string): string {
  return text.startsWith('\uFEFF') ? text.slice(1) : text;
}

/** The delimiter of the first non-blank line: ";" when it holds more of them than ",", outside quotes. */
export function detectDelimiter(text: string): CsvDelimiter {
  const line = text.split(/\r\n|\r|\n/).find((candidate) => candidate.trim()) ?? '';
  let commas = 0;
  let semicolons = 0;
  let quoted = false;
  for (const char of line) {
    if (char === '"') quoted = !quoted;
    else if (!quoted && char === ',') commas += 1;
    else if (!quoted && char === ';') semicolons += 1;
  }
  return semicolons > commas ? ';' : ',';
}

/** Rows of cells. A quote opens a quoted cell only at the cell's start; "" inside quotes is one quote. */
export function parseCsvRows(text: string, delimiter: CsvDelimiter): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = '';
  let quoted = false;
  let cellStarted = false;
  const endCell = () => {
    row.push(cell);
    cell = '';
    cellStarted = false;
  };
  const endRow = () => {
    endCell();
    rows.push(row);
    row = [];
  };
  for (let i = 0; i < text.length; i++) {
    const char = text[i]!;
    if (quoted) {
      if (char === '"' && text[i + 1] === '"') {
        cell += '"';
        i += 1;
      } else if (char === '"') {
        quoted = false;
      } else {
        cell += char;
      }
      continue;
    }
    if (char === '"' && !cellStarted) {
      quoted = true;
      cellStarted = true;
    } else if (char === delimiter) {
      endCell();
    } else if (char === '\r' || char === '\n') {
      if (char === '\r' && text[i + 1] === '\n') i += 1;
      endRow();
    } else {
      cell += char;
      cellStarted = true;
    }
  }
  if (cellStarted || cell || row.length > 0) endRow();
  return rows;
}

const isBlankRow = (row: string[]) => row.every((cell) => !cell.trim());

/** A cell under a header name that may repeat: the first one that holds anything wins over empty ones. */
export function keepFilled(values: Record<string, string>, name: string, cell: string): void {
  if (!Object.hasOwn(values, name) || (values[name] === '' && cell !== '')) values[name] = cell;
}

/**
 * The table of a CSV text: the first non-blank row is the header (an empty
 * header cell is named "field_" and its column number), every later
 * non-blank row a record. Cells beyond the header get the same kind of name.
 */
export function readCsv(text: string): CsvTable {
  const body = stripByteOrderMark(text);
  const delimiter = detectDelimiter(body);
  const rows = parseCsvRows(body, delimiter).filter((row) => !isBlankRow(row));
  const [headerRow, ...dataRows] = rows;
  if (!headerRow) return { delimiter, header: [], records: [] };
  const header = headerRow.map((cell, index) => (cell.trim() ? cell.trim() : `field_${index + 1}`));
  const records = dataRows.map((row, index) => {
    // Header names come from the file: no prototype for "__proto__" to reach.
    const values: Record<string, string> = Object.create(null) as Record<string, string>;
    row.forEach((cell, column) => keepFilled(values, header[column] ?? `field_${column + 1}`, cell));
    return { rowNumber: index + 2, values };
  });
  return { delimiter, header, records };
}

/** A cell as CSV: quoted when it holds a quote, a comma, CR or LF, inner quotes doubled. */
export function csvCell(value: string): string {
  return /[",\r\n]/.test(value) ? `"${value.replace(/"/g, '""')}"` : value;
}
