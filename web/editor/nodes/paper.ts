import { mergeAttributes, Node } from '@tiptap/core';
import { jsonAttribute } from './attributeHelpers';

/** One stroke of a drawing: an SVG path with its colour and width. */
export interface PaperStroke {
  d: string;
  color: string;
  size: number;
}

/** A freehand drawing kept as its list of strokes. */
export const Paper = Node.create({
  name: 'paper',
  group: 'block',
  atom: true,

  addAttributes() {
    return { lines: jsonAttribute('lines', 'data-lines', []) };
  },

  parseHTML() {
    return [{ tag: 'div[data-type="paper"]' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['div', mergeAttributes(HTMLAttributes, { 'data-type': 'paper' })];
  },
});
