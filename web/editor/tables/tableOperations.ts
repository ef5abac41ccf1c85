// Everything the table menus, handles and bars do to a table. Each operation
// names its table by the position before the table node, returns true when it
// changed the document, and refuses (false, document untouched) when the
// editor is read-only, the table is not there, or the operation does not fit.
import type { ChainedCommands, Editor } from '@tiptap/core';
import { Fragment, type Node as ProseMirrorNode, type ResolvedPos } from '@tiptap/pm/model';
import { Selection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import {
  addColumnAfter,
  addColumnBefore,
  addRowAfter,
  addRowBefore,
  CellSelection,
  cellAround,
  deleteColumn,
  deleteRow,
  fixTables,
  goToNextCell,
  mergeCells,
  splitCell,
  TableMap,
  toggleHeader,
} from '@tiptap/pm/tables';
import { createLogger } from '../../runtime/logger';
import { ALLOW_STRUCTURAL_CHANGE } from './tableContentGuard';
import { sortedOrder } from './tableSort';

export type Orientation = 'row' | 'column';
export type SortDirection = 'asc' | 'desc';
export type MoveDirection = 'up' | 'down' | 'left' | 'right';

export interface TableAxis {
  orientation: Orientation;
  index: number;
}

interface FoundTable {
  node: ProseMirrorNode;
  /** Before the table node. */
  pos: number;
  /** Inside the table node: cell positions of the map are relative to this. */
  start: number;
  map: TableMap;
}

/** The narrowest a column is made by fitting a table to its container. */
export const FIT_MIN_COLUMN_WIDTH = 72;
const CELL_TYPES = new Set(['tableCell', 'tableHeader']);
const logger = createLogger('TableOperations');

export function findTableAt(doc: ProseMirrorNode, tablePos: number): FoundTable | null {
  if (tablePos < 0 || tablePos >= doc.content.size) return null;
  const node = doc.nodeAt(tablePos);
  if (node?.type.name !== 'table') return null;
  return { node, pos: tablePos, start: tablePos + 1, map: TableMap.get(node) };
}

/** The table holding the selection's head, or null. */
export function tableOfSelection(state: EditorState): FoundTable | null {
  const $head = state.selection instanceof CellSelection ? state.selection.$headCell : state.selection.$head;
  for (let depth = $head.depth; depth > 0; depth--) {
    if ($head.node(depth).type.name === 'table') return findTableAt(state.doc, $head.before(depth));
  }
  return null;
}

export function isInTable(state: EditorState): boolean {
  return tableOfSelection(state) !== null;
}

/** Runs an operation; a failure is logged under its label and reported as a refusal. */
function guarded(label: string, work: () => boolean): boolean {
  try {
    return work();
  } catch (error) {
    logger.error(label, error);
    return false;
  }
}

function editableTable(editor: Editor, tablePos: number): FoundTable | null {
  return editor.isEditable ? findTableAt(editor.state.doc, tablePos) : null;
}

// --- axes ------------------------------------------------------------------------------------------

function axisLength(table: FoundTable, orientation: Orientation): number {
  return orientation === 'row' ? table.map.height : table.map.width;
}

/**
 * Map positions of the distinct cells covering a row or column, top to bottom
 * or left to right, cells that span into it from an earlier row or column
 * included (the framework's `cellsInRect` leaves those out).
 */
function cellsOfAxis(table: FoundTable, axis: TableAxis): number[] {
  const { map } = table;
  const length = axis.orientation === 'row' ? map.width : map.height;
  const slots = Array.from({ length }, (_, i) =>
    axis.orientation === 'row' ? map.map[axis.index * map.width + i]! : map.map[i * map.width + axis.index]!,
  );
  return [...new Set(slots)];
}

/** The axis given, or the one the cell selection covers when it is exactly one row or column. */
function resolveAxis(state: EditorState, table: FoundTable, orientation: Orientation, index?: number): TableAxis | null {
  if (index !== undefined) return index >= 0 && index < axisLength(table, orientation) ? { orientation, index } : null;
  const selection = state.selection;
  if (!(selection instanceof CellSelection) || tableOfSelection(state)?.pos !== table.pos) return null;
  const rect = table.map.rectBetween(selection.$anchorCell.pos - table.start, selection.$headCell.pos - table.start);
  if (orientation === 'row' && rect.bottom - rect.top === 1) return { orientation, index: rect.top };
  if (orientation === 'column' && rect.right - rect.left === 1) return { orientation, index: rect.left };
  return null;
}

function isHeaderAxis(table: FoundTable, axis: TableAxis): boolean {
  const cells = cellsOfAxis(table, axis);
  return cells.length > 0 && cells.every((pos) => table.node.nodeAt(pos)?.type.name === 'tableHeader');
}

/** A cell selection over a whole row or column of the table in `doc`. */
function axisSelection(doc: ProseMirrorNode, tablePos: number, axis: TableAxis): CellSelection {
  const table = findTableAt(doc, tablePos)!;
  const { map } = table;
  const last = axisLength(table, axis.orientation === 'row' ? 'column' : 'row') - 1;
  const [first, end] =
    axis.orientation === 'row'
      ? [map.positionAt(axis.index, 0, table.node), map.positionAt(axis.index, last, table.node)]
      : [map.positionAt(0, axis.index, table.node), map.positionAt(last, axis.index, table.node)];
  const $first = doc.resolve(table.start + first);
  const $end = doc.resolve(table.start + end);
  return axis.orientation === 'row' ? CellSelection.rowSelection($first, $end) : CellSelection.colSelection($first, $end);
}

/** Selects a whole row or column (the handles do, before opening their menu). */
export function selectTableAxis(editor: Editor, tablePos: number, axis: TableAxis): boolean {
  return guarded('Failed to create cell selection:', () => {
    const table = findTableAt(editor.state.doc, tablePos);
    if (!table || axis.index < 0 || axis.index >= axisLength(table, axis.orientation)) return false;
    editor.view.dispatch(editor.state.tr.setSelection(axisSelection(editor.state.doc, tablePos, axis)));
    return true;
  });
}

/** A chain that starts by selecting the axis; ProseMirror's table commands act on the selection. */
function chainOnAxis(editor: Editor, tablePos: number, axis: TableAxis): ChainedCommands {
  return editor.chain().command(({ tr }) => {
    tr.setSelection(axisSelection(tr.doc, tablePos, axis));
    return true;
  });
}

type PmCommand = (state: EditorState, dispatch?: (tr: Transaction) => void) => boolean;

export function addTableAxis(
  editor: Editor,
  tablePos: number,
  side: 'before' | 'after',
  orientation: Orientation,
  index?: number,
): boolean {
  return guarded('Error adding table row/column:', () => {
    const table = editableTable(editor, tablePos);
    const axis = table && resolveAxis(editor.state, table, orientation, index);
    if (!table || !axis) return false;
    // Nothing goes above a header row or left of a header column.
    if (side === 'before' && isHeaderAxis(table, axis)) return false;
    const command: PmCommand =
      orientation === 'row' ? (side === 'before' ? addRowBefore : addRowAfter) : side === 'before' ? addColumnBefore : addColumnAfter;
    const added = { orientation, index: side === 'before' ? axis.index : axis.index + 1 };
    return chainOnAxis(editor, tablePos, axis)
      .command(({ state, dispatch }) => command(state, dispatch))
      .command(({ tr }) => {
        tr.setSelection(axisSelection(tr.doc, tablePos, added));
        if (orientation === 'column') fitColumnsInTransaction(editor, tr, tablePos);
        return true;
      })
      .run();
  });
}

export const addTableAxisBefore = (editor: Editor, tablePos: number, orientation: Orientation, index?: number) =>
  addTableAxis(editor, tablePos, 'before', orientation, index);
export const addTableAxisAfter = (editor: Editor, tablePos: number, orientation: Orientation, index?: number) =>
  addTableAxis(editor, tablePos, 'after', orientation, index);

/** The add bars: a row after the last row, a column after the last column. */
export function appendTableAxis(editor: Editor, tablePos: number, orientation: Orientation): boolean {
  const table = editableTable(editor, tablePos);
  return !!table && addTableAxisAfter(editor, tablePos, orientation, axisLength(table, orientation) - 1);
}

export function duplicateTableAxis(editor: Editor, tablePos: number, orientation: Orientation, index?: number): boolean {
  return guarded('Error duplicating row/column:', () => {
    const table = editableTable(editor, tablePos);
    const axis = table && resolveAxis(editor.state, table, orientation, index);
    if (!table || !axis) return false;
    const originals = cellsOfAxis(table, axis).map((pos) => table.node.nodeAt(pos)!);
    const span = orientation === 'row' ? 'rowspan' : 'colspan';
    const across = orientation === 'row' ? 'colspan' : 'rowspan';
    // A copy of an axis with merged cells would not line up with it.
    if (originals.length === 0 || originals.some((cell) => cell.attrs[span] !== 1 || cell.attrs[across] !== 1)) return false;
    const copy = { orientation, index: axis.index + 1 };
    const addAfter: PmCommand = orientation === 'row' ? addRowAfter : addColumnAfter;
    return chainOnAxis(editor, tablePos, axis)
      .command(({ state, dispatch }) => addAfter(state, dispatch))
      .command(({ tr }) => {
        const added = findTableAt(tr.doc, tablePos)!;
        const targets = cellsOfAxis(added, copy);
        // From the last cell back, so the positions of the cells before it stay valid.
        for (let i = targets.length - 1; i >= 0; i--) {
          const pos = added.start + targets[i]!;
          const cell = tr.doc.nodeAt(pos)!;
          tr.replaceWith(pos, pos + cell.nodeSize, cell.type.create(originals[i]!.attrs, originals[i]!.content));
        }
        tr.setSelection(axisSelection(tr.doc, tablePos, copy));
        if (orientation === 'column') fitColumnsInTransaction(editor, tr, tablePos);
        return true;
      })
      .run();
  });
}

export function deleteTableAxis(editor: Editor, tablePos: number, orientation: Orientation, index?: number): boolean {
  return guarded('Error deleting table row/column:', () => {
    const table = editableTable(editor, tablePos);
    const axis = table && resolveAxis(editor.state, table, orientation, index);
    if (!table || !axis) return false;
    // The last row or column goes with its table.
    if (axisLength(table, orientation) === 1) return deleteWholeTable(editor, tablePos);
    const command: PmCommand = orientation === 'row' ? deleteRow : deleteColumn;
    return chainOnAxis(editor, tablePos, axis)
      .command(({ state, dispatch }) => command(state, dispatch))
      .run();
  });
}

// --- moving ----------------------------------------------------------------------------------------

const MOVES: Record<MoveDirection, { orientation: Orientation; step: number }> = {
  up: { orientation: 'row', step: -1 },
  down: { orientation: 'row', step: 1 },
  left: { orientation: 'column', step: -1 },
  right: { orientation: 'column', step: 1 },
};

/** Whether a cell touching either axis spans across rows (for rows) or columns (for columns). */
function crossesMergedCells(table: FoundTable, orientation: Orientation, indexes: number[]): boolean {
  const span = orientation === 'row' ? 'rowspan' : 'colspan';
  return indexes.some((index) =>
    cellsOfAxis(table, { orientation, index }).some((pos) => table.node.nodeAt(pos)!.attrs[span] !== 1),
  );
}

function moveTarget(table: FoundTable, direction: MoveDirection, index: number): number | null {
  const { orientation, step } = MOVES[direction];
  const target = index + step;
  if (index < 0 || target < 0 || target >= axisLength(table, orientation)) return null;
  if (isHeaderAxis(table, { orientation, index }) || isHeaderAxis(table, { orientation, index: target })) return null;
  // Swapping axes that a merged cell spans across would tear the cell apart.
  if (crossesMergedCells(table, orientation, [index, target])) return null;
  return target;
}

export function canMoveTableAxis(editor: Editor, tablePos: number, orientation: Orientation, direction: MoveDirection, index?: number): boolean {
  const table = editableTable(editor, tablePos);
  const axis = table && resolveAxis(editor.state, table, orientation, index);
  return !!table && !!axis && MOVES[direction].orientation === orientation && moveTarget(table, direction, axis.index) !== null;
}

/** The table with two neighbouring rows swapped. */
function swapRows(table: FoundTable, a: number, b: number): ProseMirrorNode {
  const rows: ProseMirrorNode[] = [];
  table.node.forEach((row) => rows.push(row));
  [rows[a], rows[b]] = [rows[b]!, rows[a]!];
  return table.node.type.create(table.node.attrs, rows);
}

/**
 * The table with two neighbouring columns swapped: in every row the cells that
 * start there are put in the order of their new columns. Cells spanning rows
 * move with their column; the table map places the cells of the rows below
 * around them.
 */
function swapColumns(table: FoundTable, a: number, b: number): ProseMirrorNode {
  const { map } = table;
  const rows: ProseMirrorNode[] = [];
  table.node.forEach((row, rowOffset) => {
    const rowStart = rowOffset + 1;
    const cells: { column: number; node: ProseMirrorNode }[] = [];
    row.forEach((cell, cellOffset) => {
      const column = map.findCell(rowStart + cellOffset).left;
      cells.push({ column: column === a ? b : column === b ? a : column, node: cell });
    });
    cells.sort((x, y) => x.column - y.column);
    rows.push(row.type.create(row.attrs, cells.map((cell) => cell.node)));
  });
  return table.node.type.create(table.node.attrs, rows);
}

export function executeMoveTableAxis(editor: Editor, tablePos: number, orientation: Orientation, direction: MoveDirection, index?: number): boolean {
  return guarded('Error moving table row/column:', () => {
    const table = editableTable(editor, tablePos);
    const axis = table && resolveAxis(editor.state, table, orientation, index);
    if (!table || !axis || MOVES[direction].orientation !== orientation) return false;
    const target = moveTarget(table, direction, axis.index);
    if (target === null) return false;
    const moved = orientation === 'row' ? swapRows(table, axis.index, target) : swapColumns(table, axis.index, target);
    const tr = editor.state.tr.replaceWith(table.pos, table.pos + table.node.nodeSize, moved);
    tr.setSelection(axisSelection(tr.doc, tablePos, { orientation, index: target }));
    editor.view.dispatch(tr.setMeta(ALLOW_STRUCTURAL_CHANGE, true));
    return true;
  });
}

// --- content ---------------------------------------------------------------------------------------

/** Empty: no children, or only white-space text and no other leaves. */
function isEmptyCell(cell: ProseMirrorNode): boolean {
  let empty = true;
  cell.descendants((node) => {
    if (!empty) return false;
    if (node.isText ? node.text!.trim() !== '' : node.isLeaf) empty = false;
    return true;
  });
  return empty;
}

function emptyParagraph(cell: ProseMirrorNode): ProseMirrorNode {
  return cell.type.schema.nodes.paragraph!.create();
}

/** Replaces a cell's content by one empty paragraph, keeping the cell itself. */
function clearCell(tr: Transaction, pos: number, cell: ProseMirrorNode): void {
  const from = tr.mapping.map(pos + 1);
  const to = tr.mapping.map(pos + cell.nodeSize - 1);
  tr.replaceWith(from, to, emptyParagraph(cell));
}

export function clearTableAxisContent(editor: Editor, tablePos: number, orientation: Orientation, index?: number): boolean {
  return guarded(`Error clearing ${orientation} content:`, () => {
    const table = editableTable(editor, tablePos);
    const axis = table && resolveAxis(editor.state, table, orientation, index);
    if (!table || !axis) return false;
    const filled = cellsOfAxis(table, axis).filter((pos) => !isEmptyCell(table.node.nodeAt(pos)!));
    if (filled.length === 0) return false;
    const tr = editor.state.tr;
    for (const pos of filled) clearCell(tr, table.start + pos, table.node.nodeAt(pos)!);
    editor.view.dispatch(tr);
    return true;
  });
}

/** The cells of a cell selection, or the cell around a plain cursor, with their positions. */
function selectedCells(state: EditorState): { pos: number; node: ProseMirrorNode }[] {
  const selection = state.selection;
  if (selection instanceof CellSelection) {
    const cells: { pos: number; node: ProseMirrorNode }[] = [];
    selection.forEachCell((node, pos) => cells.push({ node, pos }));
    return cells;
  }
  const $cell = cellAround(selection.$head);
  return $cell ? [{ pos: $cell.pos, node: $cell.nodeAfter! }] : [];
}

const RESET_ATTRIBUTES = ['backgroundColor', 'verticalAlign', 'textAlign', 'nodeVerticalAlign', 'nodeTextAlign'];

/** Empties the selected cells (the menus' "Clear content"); `reset` also drops their colours and alignment. */
export function clearTableSelection(editor: Editor, options: { reset?: boolean } = {}): boolean {
  if (!editor.isEditable) return false;
  const cells = selectedCells(editor.state);
  const tr = editor.state.tr;
  for (const { pos, node } of cells) {
    if (!isEmptyCell(node)) clearCell(tr, pos, node);
    if (options.reset) {
      const attrs = { ...node.attrs };
      for (const name of RESET_ATTRIBUTES) attrs[name] = null;
      tr.setNodeMarkup(tr.mapping.map(pos), undefined, attrs);
    }
  }
  if (!tr.docChanged) return false;
  editor.view.dispatch(tr);
  return true;
}

// --- headers, merging, repair ----------------------------------------------------------------------

/** Toggles the header state of the first row or first column; only index 0 has one. */
export function toggleTableHeader(editor: Editor, tablePos: number, orientation: Orientation, index = 0): boolean {
  const table = editableTable(editor, tablePos);
  if (!table || index !== 0) return false;
  return chainOnAxis(editor, tablePos, { orientation, index: 0 })
    .command(({ state, dispatch }) => toggleHeader(orientation)(state, dispatch))
    .run();
}

/** Runs one of the framework's table commands on the current selection. */
function onSelection(editor: Editor, command: PmCommand): boolean {
  return editor.isEditable && command(editor.state, editor.view.dispatch);
}

export const toggleTableHeaderCell = (editor: Editor) => isInTable(editor.state) && onSelection(editor, toggleHeader('cell'));
export const mergeTableSelection = (editor: Editor) => onSelection(editor, mergeCells);
export const splitTableCell = (editor: Editor) => onSelection(editor, splitCell);
export const mergeOrSplitTableSelection = (editor: Editor) => mergeTableSelection(editor) || splitTableCell(editor);

export function canMergeTableSelection(editor: Editor): boolean {
  return editor.isEditable && mergeCells(editor.state);
}
export function canSplitTableCell(editor: Editor): boolean {
  return editor.isEditable && splitCell(editor.state);
}

/** The framework's repair of the table: missing cells filled in, overlaps removed. */
export function fixWholeTable(editor: Editor, tablePos: number): boolean {
  const table = editableTable(editor, tablePos);
  if (!table) return false;
  const tr = fixTables(editor.state);
  if (!tr) return false;
  editor.view.dispatch(tr);
  return true;
}

export function deleteWholeTable(editor: Editor, tablePos: number): boolean {
  const table = editableTable(editor, tablePos);
  if (!table) return false;
  const tr = editor.state.tr.delete(table.pos, table.pos + table.node.nodeSize);
  tr.setSelection(Selection.near(tr.doc.resolve(Math.min(table.pos, tr.doc.content.size))));
  editor.view.dispatch(tr.scrollIntoView());
  return true;
}

export function goToAdjacentTableCell(editor: Editor, direction: 1 | -1): boolean {
  return isInTable(editor.state) && goToNextCell(direction)(editor.state, editor.view.dispatch);
}

// --- sorting ---------------------------------------------------------------------------------------

function hasSpans(table: FoundTable): boolean {
  let spans = false;
  table.node.descendants((node) => {
    if (CELL_TYPES.has(node.type.name) && (node.attrs.colspan !== 1 || node.attrs.rowspan !== 1)) spans = true;
    return !CELL_TYPES.has(node.type.name);
  });
  return spans;
}

function sortableTable(editor: Editor, tablePos: number): FoundTable | null {
  const table = editableTable(editor, tablePos);
  return table && table.map.width >= 2 && table.map.height >= 2 && !hasSpans(table) ? table : null;
}

function rowsOf(table: FoundTable): ProseMirrorNode[] {
  const rows: ProseMirrorNode[] = [];
  table.node.forEach((row) => rows.push(row));
  return rows;
}

function replaceSorted(editor: Editor, table: FoundTable, rows: ProseMirrorNode[]): boolean {
  const sorted = table.node.type.create(table.node.attrs, rows);
  if (sorted.eq(table.node)) return false;
  const tr = editor.state.tr.replaceWith(table.pos, table.pos + table.node.nodeSize, sorted);
  const $inside = tr.doc.resolve(Math.min(table.start + 3, tr.doc.content.size));
  tr.setSelection(TextSelection.near($inside));
  editor.view.dispatch(tr.setMeta(ALLOW_STRUCTURAL_CHANGE, true));
  return true;
}

/** Sorts the rows by their cells in one column; rows holding a header cell stay first, in their order. */
export function sortTableColumn(editor: Editor, tablePos: number, column: number, direction: SortDirection): boolean {
  const table = sortableTable(editor, tablePos);
  if (!table || column < 0 || column >= table.map.width) return false;
  const rows = rowsOf(table);
  const isHeaderRow = (row: ProseMirrorNode) => {
    let header = false;
    row.forEach((cell) => (header ||= cell.type.name === 'tableHeader'));
    return header;
  };
  const headers = rows.filter(isHeaderRow);
  const body = rows.filter((row) => !isHeaderRow(row));
  const order = sortedOrder(body.map((row) => (column < row.childCount ? row.child(column).textContent : '')), direction);
  return replaceSorted(editor, table, [...headers, ...order.map((i) => body[i]!)]);
}

/** Sorts the cells of one row; every row with as many cells is reordered the same way. */
export function sortTableRow(editor: Editor, tablePos: number, rowIndex: number, direction: SortDirection): boolean {
  const table = sortableTable(editor, tablePos);
  const rows = table ? rowsOf(table) : [];
  const row = rows[rowIndex];
  if (!table || !row || row.childCount < 2) return false;
  const texts: string[] = [];
  row.forEach((cell) => texts.push(cell.textContent));
  const order = sortedOrder(texts, direction);
  const reordered = rows.map((other) => {
    if (other.childCount !== row.childCount) return other;
    const cells: ProseMirrorNode[] = [];
    other.forEach((cell) => cells.push(cell));
    return other.type.create(other.attrs, Fragment.from(order.map((i) => cells[i]!)));
  });
  return replaceSorted(editor, table, reordered);
}

/** A new table at the cursor; never inside another table. */
export function insertTable(editor: Editor, rows: number, cols: number, withHeaderRow: boolean): boolean {
  return guarded('Error inserting table:', () => {
    if (!editor.isEditable || isInTable(editor.state)) return false;
    return editor.chain().focus().insertTable({ rows, cols, withHeaderRow }).run();
  });
}

// --- width -----------------------------------------------------------------------------------------

/** The element a table's width is fitted to: its scroll wrapper, else the editor's own element. */
function fitContainer(editor: Editor, tablePos: number): HTMLElement | null {
  const dom = editor.view.nodeDOM(tablePos);
  const element = dom instanceof HTMLElement ? dom : null;
  return (element?.classList.contains('tableWrapper') ? element : element?.closest<HTMLElement>('.tableWrapper')) ?? editor.view.dom;
}

/** The width each column gets when the table is fitted to `containerWidth`; null when there is no room to measure. */
export function fittedColumnWidth(containerWidth: number, columns: number): number | null {
  if (!(containerWidth > 0) || columns < 1) return null;
  return Math.max(FIT_MIN_COLUMN_WIDTH, Math.floor((containerWidth - columns - 8) / columns));
}

function innerWidth(element: HTMLElement): number {
  const style = getComputedStyle(element);
  return element.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
}

/** Gives every cell of the table in `tr` the fitted width per column it spans; false when nothing can be measured. */
function fitColumnsInTransaction(editor: Editor, tr: Transaction, tablePos: number): boolean {
  const container = fitContainer(editor, tablePos);
  const table = findTableAt(tr.doc, tablePos);
  const width = table && container ? fittedColumnWidth(innerWidth(container), table.map.width) : null;
  if (!table || width === null) return false;
  table.node.descendants((node, offset) => {
    if (!CELL_TYPES.has(node.type.name)) return true;
    const colwidth = Array.from({ length: node.attrs.colspan as number }, () => width);
    const current = node.attrs.colwidth as number[] | null;
    if (!current || current.length !== colwidth.length || current.some((value, i) => value !== colwidth[i])) {
      tr.setNodeMarkup(table.start + offset, undefined, { ...node.attrs, colwidth });
    }
    return false;
  });
  return true;
}

/** "Fit to width": the table around the cursor spread evenly over its container. */
export function fitTableToWidth(editor: Editor): boolean {
  return guarded('Error setting table auto width:', () => {
    const table = editor.isEditable ? tableOfSelection(editor.state) : null;
    if (!table) return false;
    const tr = editor.state.tr;
    if (!fitColumnsInTransaction(editor, tr, table.pos) || !tr.docChanged) return false;
    editor.view.dispatch(tr);
    return true;
  });
}

// --- colours and alignment ---------------------------------------------------------------------------

/** Sets one attribute on every selected cell that differs; false when none does. */
function setSelectedCellsAttribute(editor: Editor, name: string, value: string | null): boolean {
  if (!editor.isEditable) return false;
  const tr = editor.state.tr;
  for (const { pos, node } of selectedCells(editor.state)) {
    if (node.attrs[name] !== value) tr.setNodeMarkup(pos, undefined, { ...node.attrs, [name]: value });
  }
  if (!tr.docChanged) return false;
  editor.view.dispatch(tr);
  return true;
}

const CLEARS_BACKGROUND = new Set(['transparent', 'inherit']);

/** A palette's background: the cells' colour inside a table, the text's highlight outside. */
export function applyEditorBackgroundColor(editor: Editor, color: string | null): boolean {
  const clear = color === null || CLEARS_BACKGROUND.has(color);
  if (isInTable(editor.state)) return setSelectedCellsAttribute(editor, 'backgroundColor', clear ? null : color);
  if (!editor.isEditable) return false;
  return clear ? editor.chain().focus().unsetHighlight().run() : editor.chain().focus().setHighlight({ color }).run();
}

/** A palette's text colour, on the selected text (inside a table: the text of the selected cells). */
export function applyEditorTextColor(editor: Editor, color: string | null): boolean {
  if (!editor.isEditable) return false;
  const clear = color === null || color === 'inherit';
  return clear ? editor.chain().focus().unsetColor().removeEmptyTextStyle().run() : editor.chain().focus().setColor(color).run();
}

/** Text alignment: the cells' inside a table, the paragraphs' and headings' outside. */
export function applyEditorTextAlignment(editor: Editor, alignment: string): boolean {
  if (isInTable(editor.state)) return setSelectedCellsAttribute(editor, 'textAlign', alignment);
  return editor.isEditable && editor.chain().focus().setTextAlign(alignment).run();
}

export function setTableVerticalAlignment(editor: Editor, alignment: string): boolean {
  return isInTable(editor.state) && setSelectedCellsAttribute(editor, 'verticalAlign', alignment);
}

/** Where a resolved position's cell is in its table's grid; null outside tables. */
export function cellCoordinates(
  doc: ProseMirrorNode,
  $pos: ResolvedPos,
): { tablePos: number; cellPos: number; row: number; column: number } | null {
  const $cell = cellAround($pos);
  if (!$cell) return null;
  const tablePos = $cell.before($cell.depth - 1);
  const table = findTableAt(doc, tablePos);
  if (!table) return null;
  const rect = table.map.findCell($cell.pos - table.start);
  return { tablePos, cellPos: $cell.pos, row: rect.top, column: rect.left };
}
