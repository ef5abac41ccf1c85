import { Extension } from '@tiptap/core';
import { styleAttribute } from './attributeHelpers';

/**
 * Block formatting attributes that several node types share. The commands that set them come
 * with the formatting toolbar; the schema needs the attributes so documents keep them.
 */

export const TEXT_ALIGNMENTS = ['left', 'center', 'right', 'justify'] as const;
export const VERTICAL_ALIGNMENTS = ['top', 'middle', 'bottom'] as const;
export const INDENT_STEP = 30;
export const INDENT_MAX = 210;

function parseIndent(text: string | null): number {
  const value = Number(text);
  return Number.isInteger(value) && value >= 0 && value <= INDENT_MAX && value % INDENT_STEP === 0
    ? value
    : 0;
}

export const Indent = Extension.create({
  name: 'indent',
  addGlobalAttributes() {
    return [
      {
        types: ['paragraph', 'heading', 'blockquote'],
        attributes: {
          indent: {
            default: 0,
            parseHTML: (element) => parseIndent(element.getAttribute('data-indent')),
            renderHTML: (attributes) =>
              attributes.indent
                ? { 'data-indent': String(attributes.indent), style: `margin-left: ${Number(attributes.indent)}px` }
                : {},
          },
        },
      },
    ];
  },
});

export const NodeAlignment = Extension.create({
  name: 'nodeAlignment',
  addGlobalAttributes() {
    return [
      {
        types: ['paragraph', 'heading', 'blockquote', 'tableCell', 'tableHeader'],
        attributes: {
          nodeTextAlign: {
            default: null,
            parseHTML: (element) => oneOf(element.getAttribute('data-node-text-align'), TEXT_ALIGNMENTS),
            renderHTML: (attributes) =>
              attributes.nodeTextAlign ? { 'data-node-text-align': attributes.nodeTextAlign } : {},
          },
          nodeVerticalAlign: {
            default: null,
            parseHTML: (element) =>
              oneOf(element.getAttribute('data-node-vertical-align'), VERTICAL_ALIGNMENTS),
            renderHTML: (attributes) =>
              attributes.nodeVerticalAlign
                ? { 'data-node-vertical-align': attributes.nodeVerticalAlign }
                : {},
          },
        },
      },
    ];
  },
});

export const NodeBackground = Extension.create({
  name: 'nodeBackground',
  addGlobalAttributes() {
    return [
      {
        types: ['paragraph', 'heading', 'blockquote', 'bulletList', 'orderedList', 'taskList'],
        attributes: {
          backgroundColor: styleAttribute('backgroundColor', 'data-background-color', 'background-color'),
        },
      },
    ];
  },
});

export const LineHeight = Extension.create({
  name: 'lineHeight',
  addGlobalAttributes() {
    return [
      {
        types: ['paragraph', 'heading', 'listItem', 'taskItem'],
        attributes: {
          lineHeight: styleAttribute('lineHeight', 'data-line-height', 'line-height'),
        },
      },
    ];
  },
});

function oneOf<T extends string>(value: string | null, allowed: readonly T[]): T | null {
  return allowed.find((candidate) => candidate === value) ?? null;
}
