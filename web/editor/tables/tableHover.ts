// Which table cell the pointer (or, when typing, the cursor) is on, for the
// table overlay's handles and bars. One record per editor, replaced whole on
// every change; null when no cell is hovered.
import type { Editor } from '@tiptap/core';
import { Plugin, PluginKey, type EditorState } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';
import { shallowRef, type ShallowRef } from 'vue';
import { cellCoordinates } from './tableOperations';

export interface TableHover {
  tablePos: number;
  rowIndex: number;
  colIndex: number;
  cellPos: number;
  tableRect: DOMRect;
  cellRect: DOMRect;
  rowRect: DOMRect;
  /** The hovered cell's left and right edges over the table's full height. */
  colRect: DOMRect;
  tableElement: HTMLTableElement;
}

export const HOVER_CLEAR_DELAY_MS = 150;
/** How far left of or above a table the pointer still finds its first column or row. */
export const HOVER_EDGE_ZONE_PX = 30;
/** Elements of the overlay (handles, bars, menus) carry this attribute. */
export const OVERLAY_ATTRIBUTE = 'data-table-overlay';

export const tableHoverKey = new PluginKey('tableHoverV3');

/** The box a table's overlay is drawn around: its scroll wrapper, else the table. */
export function tableBox(table: HTMLElement): HTMLElement {
  const wrapper = table.parentElement;
  return wrapper?.classList.contains('tableWrapper') ? wrapper : table;
}

function measure(view: EditorView, cell: HTMLTableCellElement): TableHover | null {
  const table = cell.closest('table');
  const row = cell.closest('tr');
  if (!table || !row || !view.dom.contains(table)) return null;
  let inside: number;
  try {
    inside = view.posAtDOM(cell, 0);
  } catch {
    return null;
  }
  const coordinates = cellCoordinates(view.state.doc, view.state.doc.resolve(inside));
  if (!coordinates) return null;
  const tableRect = tableBox(table).getBoundingClientRect();
  const cellRect = cell.getBoundingClientRect();
  const tableOwnRect = table.getBoundingClientRect();
  return {
    tablePos: coordinates.tablePos,
    rowIndex: coordinates.row,
    colIndex: coordinates.column,
    cellPos: coordinates.cellPos,
    tableRect,
    cellRect,
    rowRect: row.getBoundingClientRect(),
    colRect: new DOMRect(cellRect.left, tableOwnRect.top, cellRect.width, tableOwnRect.height),
    tableElement: table,
  };
}

/** The cell under a point, looked for among every element stacked there (the overlay lies above the table). */
function cellAtPoint(view: EditorView, x: number, y: number): HTMLTableCellElement | null {
  for (const element of document.elementsFromPoint(x, y)) {
    const cell = element.closest<HTMLTableCellElement>('td, th');
    if (cell && view.dom.contains(cell)) return cell;
  }
  return null;
}

/** Beside or above the last hovered table, within the edge zone: its first cell in that row or column. */
function cellAtEdge(previous: TableHover | null, x: number, y: number): HTMLTableCellElement | null {
  if (!previous?.tableElement.isConnected) return null;
  const table = previous.tableElement;
  const box = tableBox(table).getBoundingClientRect();
  const rows = [...table.rows];
  if (x < box.left && x >= box.left - HOVER_EDGE_ZONE_PX) {
    const row = rows.find((candidate) => {
      const rect = candidate.getBoundingClientRect();
      return y >= rect.top && y <= rect.bottom;
    });
    return row?.cells[0] ?? null;
  }
  if (y < box.top && y >= box.top - HOVER_EDGE_ZONE_PX) {
    return [...(rows[0]?.cells ?? [])].find((cell) => {
      const rect = cell.getBoundingClientRect();
      return x >= rect.left && x <= rect.right;
    }) ?? null;
  }
  return null;
}

function cellOfSelection(view: EditorView, state: EditorState): HTMLTableCellElement | null {
  const coordinates = cellCoordinates(state.doc, state.selection.$head);
  if (!coordinates) return null;
  const { node } = view.domAtPos(state.selection.$head.pos);
  const element = node instanceof HTMLElement ? node : node.parentElement;
  return element?.closest<HTMLTableCellElement>('td, th') ?? null;
}

class TableHoverView {
  private lastEvent: MouseEvent | null = null;
  private frame: number | null = null;
  private clearTimer: ReturnType<typeof setTimeout> | null = null;
  private lastSelectionCell: number | null = null;

  constructor(
    private readonly view: EditorView,
    private readonly editor: Editor,
    private readonly hover: ShallowRef<TableHover | null>,
  ) {
    document.addEventListener('mousemove', this.onMouseMove);
  }

  private readonly onMouseMove = (event: MouseEvent) => {
    this.lastEvent = event;
    this.frame ??= requestAnimationFrame(() => {
      this.frame = null;
      this.evaluate();
    });
  };

  private cancelClear(): void {
    if (this.clearTimer !== null) clearTimeout(this.clearTimer);
    this.clearTimer = null;
  }

  private clearSoon(): void {
    if (this.clearTimer !== null || !this.hover.value) return;
    this.clearTimer = setTimeout(() => {
      this.clearTimer = null;
      this.hover.value = null;
    }, HOVER_CLEAR_DELAY_MS);
  }

  private show(cell: HTMLTableCellElement | null): boolean {
    const measured = cell ? measure(this.view, cell) : null;
    if (!measured) return false;
    this.cancelClear();
    this.hover.value = measured;
    return true;
  }

  /** Works out the hovered cell from the last pointer event. */
  evaluate(): void {
    if (!this.editor.isEditable) return;
    const event = this.lastEvent;
    if (!event) {
      this.hover.value = null;
      return;
    }
    const target = event.target instanceof Element ? event.target : null;
    if (target?.closest(`[${OVERLAY_ATTRIBUTE}]`)) {
      this.cancelClear();
      this.show(cellAtPoint(this.view, event.clientX, event.clientY) ?? cellAtEdge(this.hover.value, event.clientX, event.clientY));
      return;
    }
    const cell = target && this.view.dom.contains(target) ? target.closest<HTMLTableCellElement>('td, th') : null;
    if (!this.show(cell)) this.clearSoon();
  }

  update(view: EditorView, previous: EditorState): void {
    if (view.state.doc !== previous.doc) {
      this.evaluate();
      return;
    }
    if (view.state.selection.eq(previous.selection)) return;
    // Keyboard movement moves the handles too: to the cell the cursor went to.
    const cellPos = cellCoordinates(view.state.doc, view.state.selection.$head)?.cellPos ?? null;
    if (cellPos !== null && cellPos !== this.lastSelectionCell) this.show(cellOfSelection(view, view.state));
    this.lastSelectionCell = cellPos;
  }

  destroy(): void {
    document.removeEventListener('mousemove', this.onMouseMove);
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.cancelClear();
    this.hover.value = null;
  }
}

export interface TableHoverStorage {
  hover: ShallowRef<TableHover | null>;
}

export function createTableHoverStorage(): TableHoverStorage {
  return { hover: shallowRef(null) };
}

export function tableHoverPlugin(editor: Editor, storage: TableHoverStorage): Plugin {
  return new Plugin({
    key: tableHoverKey,
    view: (view) => new TableHoverView(view, editor, storage.hover),
  });
}
