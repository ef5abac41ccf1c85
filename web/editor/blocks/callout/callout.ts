import { mergeAttributes, Node } from '@tiptap/core';
import { selectionInTable } from '../shared/nodeWrites';

export const CALLOUT_COLORS = ['blue', 'green', 'yellow', 'red', 'gray'] as const;
export type CalloutColor = (typeof CALLOUT_COLORS)[number];

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    callout: {
      /** Wraps the selected blocks in a callout; refused inside tables. */
      setCallout: (attributes?: { color?: CalloutColor }) => ReturnType;
      /** Wraps the selected blocks, or lifts them out when they are in a callout already. */
      toggleCallout: (attributes?: { color?: CalloutColor }) => ReturnType;
      /** Lifts the content of the surrounding callout out of it. */
      unsetCallout: () => ReturnType;
    };
  }
}

/** A coloured box around ordinary blocks. */
export const Callout = Node.create({
  name: 'callout',
  group: 'block',
  content: 'block+',
  defining: true,

  addAttributes() {
    return {
      color: {
        default: 'blue',
        parseHTML: (element) => element.getAttribute('data-color') || 'blue',
        renderHTML: (attributes) => ({ 'data-color': attributes.color }),
      },
    };
  },

  parseHTML() {
    return [{ tag: 'div[data-type="callout"]' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['div', mergeAttributes(HTMLAttributes, { 'data-type': 'callout' }), 0];
  },

  addCommands() {
    return {
      setCallout:
        (attributes) =>
        ({ state, commands }) =>
          !selectionInTable(state) && commands.wrapIn(this.name, attributes),
      toggleCallout:
        (attributes) =>
        ({ state, commands }) =>
          !selectionInTable(state) && commands.toggleWrap(this.name, attributes),
      unsetCallout:
        () =>
        ({ commands }) =>
          commands.lift(this.name),
    };
  },
});
