import { mergeAttributes, Node } from '@tiptap/core';
import { jsonAttribute } from '../../nodes/attributeHelpers';
import { insertBlock } from '../shared/insertBlock';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    paper: {
      /** Inserts an empty drawing; refused inside tables. */
      insertPaper: () => ReturnType;
    };
  }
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

  addCommands() {
    return { insertPaper: () => (props) => insertBlock(props, { type: this.name }) };
  },
});
