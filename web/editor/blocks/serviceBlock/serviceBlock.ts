import { mergeAttributes, Node } from '@tiptap/core';
import { jsonAttribute, textAttribute, widthAttribute } from '../../nodes/attributeHelpers';
import { defaultBlockData } from '../blockTemplates';
import { insertBlock } from '../shared/insertBlock';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    serviceBlock: {
      /** Inserts a service card, from `data` or empty; refused inside tables. */
      insertServiceBlock: (data?: Record<string, unknown>) => ReturnType;
    };
  }
}

/** A service card: plain fields and sealed secret fields; `salt` is legacy and only carried along. */
export const ServiceBlock = Node.create({
  name: 'serviceBlock',
  group: 'block',
  atom: true,

  addAttributes() {
    return {
      id: textAttribute('id', 'data-id'),
      data: jsonAttribute('data', 'data-service-block', null),
      salt: textAttribute('salt', 'data-salt'),
      width: widthAttribute('width', 'data-width'),
    };
  },

  parseHTML() {
    return [{ tag: 'div[data-type="service-block"]' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['div', mergeAttributes(HTMLAttributes, { 'data-type': 'service-block' })];
  },

  addCommands() {
    return {
      insertServiceBlock:
        (data) =>
        (props) => {
          const filled = data ?? defaultBlockData('serviceBlock');
          return insertBlock(props, { type: this.name, attrs: { data: filled } });
        },
    };
  },
});
