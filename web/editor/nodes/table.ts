import type { Attributes } from '@tiptap/core';
import { TableCell as BaseTableCell, TableHeader as BaseTableHeader } from '@tiptap/extension-table';
import { styleAttribute } from './attributeHelpers';
import { TEXT_ALIGNMENTS, VERTICAL_ALIGNMENTS } from './formatAttributes';

export const DEFAULT_COLUMN_WIDTH = 100;

function parseColwidth(element: HTMLElement): number[] | null {
  const widths = (element.getAttribute('colwidth') ?? '')
    .split(',')
    .map((width) => parseInt(width, 10))
    .filter((width) => Number.isFinite(width) && width > 0);
  return widths.length ? widths : null;
}

function cellAttributes(): Attributes {
  return {
    colspan: { default: 1 },
    rowspan: { default: 1 },
    colwidth: {
      default: [DEFAULT_COLUMN_WIDTH],
      parseHTML: parseColwidth,
      renderHTML: (attributes) =>
        Array.isArray(attributes.colwidth) ? { colwidth: attributes.colwidth.join(',') } : {},
    },
    backgroundColor: styleAttribute('backgroundColor', 'data-background-color', 'background-color'),
    verticalAlign: styleAttribute('verticalAlign', 'data-vertical-align', 'vertical-align', VERTICAL_ALIGNMENTS),
    textAlign: styleAttribute('textAlign', 'data-text-align', 'text-align', TEXT_ALIGNMENTS),
  };
}

// Cells hold paragraphs only; the table's own attributes replace the framework's `align`.
export const TableCell = BaseTableCell.extend({
  content: 'paragraph+',
  addAttributes: cellAttributes,
});

export const TableHeader = BaseTableHeader.extend({
  content: 'paragraph+',
  addAttributes: cellAttributes,
});
