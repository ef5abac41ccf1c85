// The entries of the three table menus: one for a row's handle, one for a
// column's, one for the selected cells.
import type { Editor } from '@tiptap/core';
import { grouped, type MenuAction, type MenuEntry } from '../menus/menuEntries';
import {
  addTableAxisAfter,
  addTableAxisBefore,
  applyEditorBackgroundColor,
  applyEditorTextAlignment,
  applyEditorTextColor,
  canMergeTableSelection,
  canMoveTableAxis,
  canSplitTableCell,
  clearTableAxisContent,
  clearTableSelection,
  deleteTableAxis,
  deleteWholeTable,
  duplicateTableAxis,
  executeMoveTableAxis,
  fixWholeTable,
  goToAdjacentTableCell,
  mergeOrSplitTableSelection,
  mergeTableSelection,
  setTableVerticalAlignment,
  sortTableColumn,
  sortTableRow,
  splitTableCell,
  toggleTableHeader,
  toggleTableHeaderCell,
  type MoveDirection,
  type Orientation,
} from './tableOperations';

export type TableMenuType = 'row' | 'column' | 'selection';

type Translate = (key: string) => string;

/** The table palettes: value, text colour value, and the label key under "palette". */
export const TABLE_PALETTE = [
  { background: 'transparent', text: 'inherit', label: 'none', textLabel: 'default' },
  { background: '#e7e7e5', text: '#525252', label: 'gray' },
  { background: '#fff0ef', text: '#b4433d', label: 'red' },
  { background: '#f4eeee', text: '#9a5767', label: 'pink' },
  { background: '#eef3fb', text: '#3d5f92', label: 'indigo' },
  { background: '#edf4f4', text: '#28736f', label: 'blue' },
  { background: '#e7f5ed', text: '#25744f', label: 'green' },
  { background: '#fff7df', text: '#94630c', label: 'yellow' },
] as const;

export interface TableMenuTarget {
  type: TableMenuType;
  tablePos: number;
  /** The row or column the menu acts on: the handle's, or for the selection menu the hovered one. */
  row: number;
  column: number;
}

export function tableMenuEntries(editor: Editor, target: TableMenuTarget, t: Translate): MenuEntry[] {
  const { tablePos } = target;
  const action = (id: string, run: () => boolean, extra: Partial<MenuAction> = {}): MenuAction => ({
    kind: 'action',
    id,
    label: t(`tableMenu.${id}`),
    run,
    ...extra,
  });

  const mergeSplit = [
    action('mergeCells', () => mergeTableSelection(editor), { disabled: !canMergeTableSelection(editor), icon: 'merge' }),
    action('splitCell', () => splitTableCell(editor), { disabled: !canSplitTableCell(editor), icon: 'split' }),
    action('mergeOrSplit', () => mergeOrSplitTableSelection(editor), {
      disabled: !canMergeTableSelection(editor) && !canSplitTableCell(editor),
    }),
  ];
  const headers = [
    action('toggleHeaderRow', () => toggleTableHeader(editor, tablePos, 'row', 0)),
    action('toggleHeaderColumn', () => toggleTableHeader(editor, tablePos, 'column', 0)),
    action('toggleHeaderCell', () => toggleTableHeaderCell(editor)),
  ];
  const styling: MenuEntry[] = [
    {
      kind: 'submenu',
      id: 'background',
      label: t('tableMenu.background'),
      icon: 'highlight',
      entries: TABLE_PALETTE.map((swatch) => ({
        kind: 'action',
        id: `background-${swatch.label}`,
        label: t(`palette.${swatch.label}`),
        swatch: { color: swatch.background },
        run: () => applyEditorBackgroundColor(editor, swatch.background),
      })),
    },
    {
      kind: 'submenu',
      id: 'textColor',
      label: t('tableMenu.textColor'),
      icon: 'textColor',
      entries: TABLE_PALETTE.map((swatch) => ({
        kind: 'action',
        id: `text-${swatch.label}`,
        label: t(`palette.${'textLabel' in swatch ? swatch.textLabel : swatch.label}`),
        swatch: { color: swatch.text === 'inherit' ? 'var(--text)' : swatch.text, text: true },
        run: () => applyEditorTextColor(editor, swatch.text),
      })),
    },
    {
      kind: 'submenu',
      id: 'alignment',
      label: t('tableMenu.alignment'),
      icon: 'alignLeft',
      entries: grouped(
        (['left', 'center', 'right'] as const).map((value) =>
          action(`align${value[0]!.toUpperCase()}${value.slice(1)}`, () => applyEditorTextAlignment(editor, value), {
            icon: `align${value[0]!.toUpperCase()}${value.slice(1)}` as 'alignLeft',
          }),
        ),
        (['top', 'middle', 'bottom'] as const).map((value) =>
          action(`align${value[0]!.toUpperCase()}${value.slice(1)}`, () => setTableVerticalAlignment(editor, value)),
        ),
      ),
    },
  ];
  const tableOperations: MenuEntry[] = [
    {
      kind: 'submenu',
      id: 'tableOperations',
      label: t('tableMenu.tableOperations'),
      icon: 'table',
      entries: [
        action('fixTables', () => fixWholeTable(editor, tablePos)),
        action('deleteTable', () => deleteWholeTable(editor, tablePos), { danger: true }),
      ],
    },
  ];

  if (target.type === 'selection') {
    return grouped(
      [action('clearContent', () => clearTableSelection(editor), { icon: 'eraser' })],
      mergeSplit,
      styling,
      [
        { kind: 'submenu', id: 'headers', label: t('tableMenu.headers'), entries: headers },
        {
          kind: 'submenu',
          id: 'rowOperations',
          label: t('tableMenu.rowOperations'),
          entries: [
            action('addRowAbove', () => addTableAxisBefore(editor, tablePos, 'row', target.row)),
            action('addRowBelow', () => addTableAxisAfter(editor, tablePos, 'row', target.row)),
            action('deleteRow', () => deleteTableAxis(editor, tablePos, 'row', target.row), { danger: true }),
          ],
        },
        {
          kind: 'submenu',
          id: 'columnOperations',
          label: t('tableMenu.columnOperations'),
          entries: [
            action('addColumnLeft', () => addTableAxisBefore(editor, tablePos, 'column', target.column)),
            action('addColumnRight', () => addTableAxisAfter(editor, tablePos, 'column', target.column)),
            action('deleteColumn', () => deleteTableAxis(editor, tablePos, 'column', target.column), { danger: true }),
          ],
        },
      ],
      [
        ...tableOperations,
        action('nextCell', () => goToAdjacentTableCell(editor, 1)),
        action('previousCell', () => goToAdjacentTableCell(editor, -1)),
      ],
    );
  }

  const row = target.type === 'row';
  const orientation: Orientation = row ? 'row' : 'column';
  const index = row ? target.row : target.column;
  const move = (id: string, direction: MoveDirection) =>
    action(id, () => executeMoveTableAxis(editor, tablePos, orientation, direction, index), {
      disabled: !canMoveTableAxis(editor, tablePos, orientation, direction, index),
    });
  return grouped(
    row ? [move('moveRowUp', 'up'), move('moveRowDown', 'down')] : [move('moveColumnLeft', 'left'), move('moveColumnRight', 'right')],
    mergeSplit,
    headers,
    row
      ? [
          action('insertRowAbove', () => addTableAxisBefore(editor, tablePos, 'row', index)),
          action('insertRowBelow', () => addTableAxisAfter(editor, tablePos, 'row', index)),
        ]
      : [
          action('insertColumnLeft', () => addTableAxisBefore(editor, tablePos, 'column', index)),
          action('insertColumnRight', () => addTableAxisAfter(editor, tablePos, 'column', index)),
        ],
    row
      ? [
          action('sortRowAsc', () => sortTableRow(editor, tablePos, index, 'asc')),
          action('sortRowDesc', () => sortTableRow(editor, tablePos, index, 'desc')),
        ]
      : [
          action('sortColumnAsc', () => sortTableColumn(editor, tablePos, index, 'asc')),
          action('sortColumnDesc', () => sortTableColumn(editor, tablePos, index, 'desc')),
        ],
    [...styling, action(row ? 'clearRow' : 'clearColumn', () => clearTableAxisContent(editor, tablePos, orientation, index))],
    tableOperations,
    [
      action(row ? 'duplicateRow' : 'duplicateColumn', () => duplicateTableAxis(editor, tablePos, orientation, index), { icon: 'copy' }),
      action(row ? 'deleteRow' : 'deleteColumn', () => deleteTableAxis(editor, tablePos, orientation, index), {
        danger: true,
        icon: 'trash',
      }),
    ],
  );
}
