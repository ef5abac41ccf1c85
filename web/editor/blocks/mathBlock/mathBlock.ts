import { mergeAttributes, Node } from '@tiptap/core';
import { textAttribute } from '../../nodes/attributeHelpers';
import { insertBlock } from '../shared/insertBlock';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    mathBlock: {
      /** Inserts a formula with the default text; refused inside tables. */
      insertMathBlock: () => ReturnType;
    };
  }
}

export const DEFAULT_LATEX = 'E = mc^2';

/** A display formula; its text is edited through the block's own view. */
export const MathBlock = Node.create({
  name: 'mathBlock',
  group: 'block',
  atom: true,

  addAttributes() {
    return { latex: textAttribute('latex', 'data-latex', DEFAULT_LATEX) };
  },

  parseHTML() {
    return [{ tag: 'math-block' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['math-block', mergeAttributes(HTMLAttributes)];
  },

  addCommands() {
    return { insertMathBlock: () => (props) => insertBlock(props, { type: this.name }) };
  },
});
