// @vitest-environment happy-dom
import { Editor, type JSONContent } from '@tiptap/core';
import { CellSelection, fixTables, TableMap } from '@tiptap/pm/tables';
import { afterEach, describe, expect, it } from 'vitest';
import { documentEditorOptions } from '../extensions';
import {
  addTableAxisAfter,
  addTableAxisBefore,
  applyEditorBackgroundColor,
  canMoveTableAxis,
  clearTableAxisContent,
  deleteTableAxis,
  duplicateTableAxis,
  executeMoveTableAxis,
  findTableAt,
  mergeTableSelection,
  sortTableColumn,
  sortTableRow,
  splitTableCell,
  toggleTableHeader,
} from './tableOperations';
import { compareCellTexts } from './tableSort';

let editor: Editor;
afterEach(() => editor?.destroy());

type CellSpec = string | { text: string; colspan?: number; rowspan?: number; header?: boolean };

function cell(spec: CellSpec, header = false): JSONContent {
  const { text, colspan = 1, rowspan = 1, header: own = header } = typeof spec === 'string' ? { text: spec } : spec;
  return {
    type: own ? 'tableHeader' : 'tableCell',
    attrs: { colspan, rowspan, colwidth: Array.from({ length: colspan }, () => 100) },
    content: [{ type: 'paragraph', content: text ? [{ type: 'text', text }] : [] }],
  };
}

/** A document holding one table; the first row is a header row when asked. */
function mountTable(rows: CellSpec[][], options: { headerRow?: boolean } = {}): Editor {
  const table = {
    type: 'table',
    content: rows.map((row, r) => ({ type: 'tableRow', content: row.map((spec) => cell(spec, !!options.headerRow && r === 0)) })),
  };
  editor = new Editor({
    element: document.createElement('div'),
    ...documentEditorOptions(),
    content: { type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'above' }] }, table] },
  });
  return editor;
}

/** Position of the table node (after the paragraph "above"). */
const TABLE_POS = 7;

function grid(): string[][] {
  const table = findTableAt(editor.state.doc, TABLE_POS)!;
  const rows: string[][] = [];
  table.node.forEach((row) => {
    const texts: string[] = [];
    row.forEach((c) => texts.push(c.textContent));
    rows.push(texts);
  });
  return rows;
}

/** Each grid slot's cell text: merged cells repeat over the slots they cover. */
function slots(): string[][] {
  const table = findTableAt(editor.state.doc, TABLE_POS)!;
  const { map } = table;
  return Array.from({ length: map.height }, (_, r) =>
    Array.from({ length: map.width }, (_, c) => table.node.nodeAt(map.map[r * map.width + c]!)!.textContent),
  );
}

const tableJson = () => findTableAt(editor.state.doc, TABLE_POS)!.node.toJSON() as unknown;

/** The table is whole: the framework's repair finds nothing to mend. */
function expectWellFormed(): void {
  expect(fixTables(editor.state)).toBeUndefined();
  editor.state.doc.check();
}

function selectCells(fromRow: number, fromCol: number, toRow: number, toCol: number): void {
  const table = findTableAt(editor.state.doc, TABLE_POS)!;
  const at = (row: number, col: number) => table.start + table.map.positionAt(row, col, table.node);
  editor.view.dispatch(editor.state.tr.setSelection(CellSelection.create(editor.state.doc, at(fromRow, fromCol), at(toRow, toCol))));
}

describe('merging and splitting', () => {
  it('merges a rectangle into one spanning cell, splits it back, and undoes both', () => {
    mountTable([
      ['a', 'b', 'c'],
      ['d', 'e', 'f'],
    ]);
    const original = tableJson();
    selectCells(0, 0, 1, 1);
    expect(mergeTableSelection(editor)).toBe(true);
    expect(slots()).toEqual([
      ['abde', 'abde', 'c'],
      ['abde', 'abde', 'f'],
    ]);
    expectWellFormed();
    expect(splitTableCell(editor)).toBe(true);
    expect(grid()).toEqual([
      ['abde', '', 'c'],
      ['', '', 'f'],
    ]);
    expectWellFormed();
    editor.commands.undo();
    editor.commands.undo();
    expect(tableJson()).toEqual(original);
  });

  it('refuses to merge a single cell or split a cell that spans nothing', () => {
    mountTable([['a', 'b']]);
    editor.commands.setTextSelection(TABLE_POS + 4);
    expect(mergeTableSelection(editor)).toBe(false);
    expect(splitTableCell(editor)).toBe(false);
  });
});

describe('moving rows and columns', () => {
  it('swaps neighbouring rows and columns and selects the moved one', () => {
    mountTable([
      ['a', 'b', 'c'],
      ['d', 'e', 'f'],
      ['g', 'h', 'i'],
    ]);
    expect(executeMoveTableAxis(editor, TABLE_POS, 'row', 'down', 0)).toBe(true);
    expect(grid()).toEqual([
      ['d', 'e', 'f'],
      ['a', 'b', 'c'],
      ['g', 'h', 'i'],
    ]);
    const selection = editor.state.selection as CellSelection;
    expect(selection.isRowSelection()).toBe(true);
    expect(executeMoveTableAxis(editor, TABLE_POS, 'column', 'right', 1)).toBe(true);
    expect(grid()).toEqual([
      ['d', 'f', 'e'],
      ['a', 'c', 'b'],
      ['g', 'i', 'h'],
    ]);
    editor.commands.undo();
    editor.commands.undo();
    expect(grid()[0]).toEqual(['a', 'b', 'c']);
  });

  // "tall" spans rows 0–1 of column 0; "wide" spans columns 1–2 of row 2.
  const merged: CellSpec[][] = [
    [{ text: 'tall', rowspan: 2 }, 'b', 'c'],
    ['e', 'f'],
    ['g', { text: 'wide', colspan: 2 }],
  ];

  it.each([
    ['row 1 up, under a cell spanning rows 0–1', 'row', 'up', 1],
    ['row 2 up, into a row a cell spans', 'row', 'up', 2],
    ['column 1 right, across a cell spanning columns 1–2', 'column', 'right', 1],
    ['column 0 right, into a column a cell spans', 'column', 'right', 0],
  ] as const)('refuses to move %s', (_case, orientation, direction, index) => {
    mountTable(merged);
    const before = editor.getJSON();
    expect(canMoveTableAxis(editor, TABLE_POS, orientation, direction, index)).toBe(false);
    expect(executeMoveTableAxis(editor, TABLE_POS, orientation, direction, index)).toBe(false);
    expect(editor.getJSON()).toEqual(before);
  });

  it('moves a column holding a cell that spans rows, and a row holding a cell that spans columns', () => {
    mountTable([
      [{ text: 'tall', rowspan: 2 }, 'b', 'c'],
      ['e', 'f'],
      ['g', 'h', 'i'],
    ]);
    expect(executeMoveTableAxis(editor, TABLE_POS, 'column', 'right', 0)).toBe(true);
    // The rows below fill in around the moved cell.
    expect(slots()).toEqual([
      ['b', 'tall', 'c'],
      ['e', 'tall', 'f'],
      ['h', 'g', 'i'],
    ]);
    expectWellFormed();
    editor.destroy();

    mountTable([
      ['a', 'b', 'c'],
      [{ text: 'wide', colspan: 2 }, 'f'],
    ]);
    expect(executeMoveTableAxis(editor, TABLE_POS, 'row', 'up', 1)).toBe(true);
    expect(slots()).toEqual([
      ['wide', 'wide', 'f'],
      ['a', 'b', 'c'],
    ]);
    expectWellFormed();
  });

  it.each([
    ['the header row down', 'row', 'down', 0],
    ['a row into the header row', 'row', 'up', 1],
    ['the last row down', 'row', 'down', 2],
    ['the first column left', 'column', 'left', 0],
    ['a row sideways', 'row', 'left', 1],
  ] as const)('refuses to move %s', (_case, orientation, direction, index) => {
    mountTable(
      [
        ['h1', 'h2'],
        ['a', 'b'],
        ['c', 'd'],
      ],
      { headerRow: true },
    );
    const before = editor.getJSON();
    expect(canMoveTableAxis(editor, TABLE_POS, orientation, direction, index)).toBe(false);
    expect(executeMoveTableAxis(editor, TABLE_POS, orientation, direction, index)).toBe(false);
    expect(editor.getJSON()).toEqual(before);
  });
});

describe('adding, duplicating, deleting and clearing', () => {
  it('adds rows and columns around an axis but nothing above the header row', () => {
    mountTable(
      [
        ['h1', 'h2'],
        ['a', 'b'],
      ],
      { headerRow: true },
    );
    expect(addTableAxisBefore(editor, TABLE_POS, 'row', 0)).toBe(false);
    expect(addTableAxisBefore(editor, TABLE_POS, 'row', 1)).toBe(true);
    expect(addTableAxisAfter(editor, TABLE_POS, 'column', 1)).toBe(true);
    expect(grid()).toEqual([
      ['h1', 'h2', ''],
      ['', '', ''],
      ['a', 'b', ''],
    ]);
    // The new column is selected.
    expect((editor.state.selection as CellSelection).isColSelection()).toBe(true);
  });

  it('duplicates a column with its cells and fits every column to the container', () => {
    mountTable([
      ['a', 'b'],
      ['c', 'd'],
    ]);
    const wrapper = editor.view.dom.querySelector<HTMLElement>('.tableWrapper') ?? editor.view.dom;
    Object.defineProperty(wrapper, 'clientWidth', { value: 611, configurable: true });
    expect(duplicateTableAxis(editor, TABLE_POS, 'column', 0)).toBe(true);
    expect(grid()).toEqual([
      ['a', 'a', 'b'],
      ['c', 'c', 'd'],
    ]);
    const widths: unknown[] = [];
    findTableAt(editor.state.doc, TABLE_POS)!.node.descendants((node) => {
      if (node.type.name === 'tableCell') widths.push(node.attrs.colwidth);
      return node.type.name !== 'tableCell';
    });
    // floor((611 − 3 − 8) / 3) = 200.
    expect(widths).toEqual(Array.from({ length: 6 }, () => [200]));
  });

  it('refuses to duplicate an axis holding a merged cell', () => {
    mountTable([
      [{ text: 'wide', colspan: 2 }],
      ['c', 'd'],
    ]);
    expect(duplicateTableAxis(editor, TABLE_POS, 'row', 0)).toBe(false);
    expect(duplicateTableAxis(editor, TABLE_POS, 'column', 1)).toBe(false);
    expect(duplicateTableAxis(editor, TABLE_POS, 'row', 1)).toBe(true);
  });

  it('clears an axis only when it holds something, and deletes the last row with its table', () => {
    mountTable([
      ['a', ' '],
      ['', '  '],
    ]);
    expect(clearTableAxisContent(editor, TABLE_POS, 'row', 1)).toBe(false);
    expect(clearTableAxisContent(editor, TABLE_POS, 'column', 0)).toBe(true);
    expect(grid()).toEqual([
      ['', ' '],
      ['', '  '],
    ]);
    expect(deleteTableAxis(editor, TABLE_POS, 'row', 0)).toBe(true);
    expect(deleteTableAxis(editor, TABLE_POS, 'row', 0)).toBe(true);
    expect(findTableAt(editor.state.doc, TABLE_POS)).toBeNull();
  });

  it('toggles the header of the first row or column only', () => {
    mountTable([
      ['a', 'b'],
      ['c', 'd'],
    ]);
    expect(toggleTableHeader(editor, TABLE_POS, 'row', 1)).toBe(false);
    expect(toggleTableHeader(editor, TABLE_POS, 'row', 0)).toBe(true);
    const types = () => {
      const names: string[] = [];
      findTableAt(editor.state.doc, TABLE_POS)!.node.forEach((row) => row.forEach((c) => names.push(c.type.name)));
      return names;
    };
    expect(types()).toEqual(['tableHeader', 'tableHeader', 'tableCell', 'tableCell']);
    expect(toggleTableHeader(editor, TABLE_POS, 'column', 0)).toBe(true);
    expect(types()).toEqual(['tableHeader', 'tableHeader', 'tableHeader', 'tableCell']);
  });
});

describe('sorting', () => {
  it.each([
    [['10', '9', '2.5'], ['2.5', '9', '10']],
    [['a9', 'a10'], ['a10', 'a9']],
    [['1e3', '010'], ['010', '1e3']],
    [['b', '10', 'A', '9'], ['9', '10', 'A', 'b']],
  ])('sorts a column %j ascending as %j', (texts, expected) => {
    mountTable([['name', 'value'], ...texts.map((text, i) => [`row ${i}`, text])], { headerRow: true });
    expect(sortTableColumn(editor, TABLE_POS, 1, 'asc')).toBe(true);
    expect(grid().map((row) => row[1])).toEqual(['value', ...expected]);
    expect(sortTableColumn(editor, TABLE_POS, 1, 'desc')).toBe(true);
    expect(grid().map((row) => row[1])).toEqual(['value', ...[...expected].reverse()]);
  });

  it('sorts a row and reorders every row of its length the same way', () => {
    mountTable([
      ['c', 'a', 'b'],
      ['3', '1', '2'],
    ]);
    expect(sortTableRow(editor, TABLE_POS, 0, 'asc')).toBe(true);
    expect(grid()).toEqual([
      ['a', 'b', 'c'],
      ['1', '2', '3'],
    ]);
  });

  it('refuses tables with merged cells or of a single row or column', () => {
    mountTable([[{ text: 'wide', colspan: 2 }], ['2', '1']]);
    expect(sortTableColumn(editor, TABLE_POS, 0, 'asc')).toBe(false);
    editor.destroy();
    mountTable([['b'], ['a']]);
    expect(sortTableColumn(editor, TABLE_POS, 0, 'asc')).toBe(false);
  });

  it('orders numbers before texts so the order is total', () => {
    const texts = ['2', '10', '1a', 'b', '', '2.5'];
    for (const a of texts) {
      for (const b of texts) {
        for (const c of texts) {
          if (compareCellTexts(a, b) < 0 && compareCellTexts(b, c) < 0) expect(compareCellTexts(a, c)).toBeLessThan(0);
        }
      }
    }
  });
});

describe('colours', () => {
  it('colours the selected cells inside a table and clears them with "transparent"', () => {
    mountTable([['a', 'b']]);
    selectCells(0, 0, 0, 1);
    expect(applyEditorBackgroundColor(editor, '#fff0ef')).toBe(true);
    const backgrounds = () => {
      const values: unknown[] = [];
      findTableAt(editor.state.doc, TABLE_POS)!.node.forEach((row) => row.forEach((c) => values.push(c.attrs.backgroundColor)));
      return values;
    };
    expect(backgrounds()).toEqual(['#fff0ef', '#fff0ef']);
    expect(applyEditorBackgroundColor(editor, 'transparent')).toBe(true);
    expect(backgrounds()).toEqual([null, null]);
    expect(applyEditorBackgroundColor(editor, 'transparent')).toBe(false);
  });
});

describe('read-only editors', () => {
  it('refuse every operation', () => {
    mountTable([
      ['b', 'a'],
      ['d', 'c'],
    ]);
    editor.setEditable(false);
    const before = editor.getJSON();
    expect(addTableAxisAfter(editor, TABLE_POS, 'row', 0)).toBe(false);
    expect(executeMoveTableAxis(editor, TABLE_POS, 'row', 'down', 0)).toBe(false);
    expect(sortTableRow(editor, TABLE_POS, 0, 'asc')).toBe(false);
    expect(editor.getJSON()).toEqual(before);
    expect(TableMap.get(findTableAt(editor.state.doc, TABLE_POS)!.node).width).toBe(2);
  });
});
