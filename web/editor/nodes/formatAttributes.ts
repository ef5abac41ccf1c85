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

/** A whole, in-range multiple of the step from "30px"-like text; anything else is no indent. */
function parseIndent(text: string | null): number {
  const match = /^(\d+)(px)?$/.exec((text ?? '').trim());
  const value = match ? Number(match[1]) : Number.NaN;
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
            parseHTML: (element) => parseIndent(element.style.marginLeft || element.getAttribute('data-indent')),
            renderHTML: (attributes) =>
              attributes.indent ? { style: `margin-left: ${parseIndent(String(attributes.indent))}px` } : {},
          },
        },
      },
    ];
  },
});

/**
 * Read back from the inline style only where no other attribute of the element
 * owns that property: paragraphs and headings carry their own `textAlign`,
 * table cells their own alignment.
 */
function alignmentFromStyle(element: HTMLElement, property: 'textAlign' | 'verticalAlign'): string {
  const owned = property === 'textAlign' ? /^(P|H[1-6]|TD|TH)$/ : /^(TD|TH)$/;
  return owned.test(element.tagName) ? '' : element.style[property];
}

/**
 * The style is written only when the node's own alignment of that kind (a
 * paragraph's `textAlign`, a cell's `textAlign` or `verticalAlign`) is unset:
 * one inline property cannot carry both, and the data attribute keeps this one.
 */
function alignmentAttribute(name: string, dataName: string, property: 'textAlign' | 'verticalAlign', allowed: readonly string[]) {
  const css = property === 'textAlign' ? 'text-align' : 'vertical-align';
  return {
    default: null,
    parseHTML: (element: HTMLElement) => oneOf(element.getAttribute(dataName) ?? alignmentFromStyle(element, property), allowed),
    renderHTML: (attributes: Record<string, unknown>) => {
      const value = oneOf(attributes[name] as string | null, allowed);
      if (!value) return {};
      return attributes[property] ? { [dataName]: value } : { [dataName]: value, style: `${css}: ${value}` };
    },
  };
}

export const NodeAlignment = Extension.create({
  name: 'nodeAlignment',
  addGlobalAttributes() {
    return [
      {
        types: ['paragraph', 'heading', 'blockquote', 'tableCell', 'tableHeader'],
        attributes: {
          nodeTextAlign: alignmentAttribute('nodeTextAlign', 'data-node-text-align', 'textAlign', TEXT_ALIGNMENTS),
          nodeVerticalAlign: alignmentAttribute('nodeVerticalAlign', 'data-node-vertical-align', 'verticalAlign', VERTICAL_ALIGNMENTS),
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

function oneOf<T extends string>(value: string | null | undefined, allowed: readonly T[]): T | null {
  return allowed.find((candidate) => candidate === value) ?? null;
}
