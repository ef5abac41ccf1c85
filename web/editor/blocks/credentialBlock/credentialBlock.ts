import { mergeAttributes, Node } from '@tiptap/core';
import { jsonAttribute, textAttribute } from '../../nodes/attributeHelpers';
import { defaultBlockData } from '../blockTemplates';
import { insertBlock } from '../shared/insertBlock';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    credentialBlock: {
      /** Inserts a credential card, from `data` or empty; refused inside tables. */
      insertCredentialBlock: (data?: Record<string, unknown>) => ReturnType;
    };
  }
}

/** A card of named secrets, each sealed on its own; `salt` is legacy and only carried along. */
export const CredentialBlock = Node.create({
  name: 'credentialBlock',
  group: 'block',
  atom: true,

  addAttributes() {
    return {
      id: textAttribute('id', 'data-id'),
      data: jsonAttribute('data', 'data-credential-block', null),
      salt: textAttribute('salt', 'data-salt'),
    };
  },

  parseHTML() {
    return [{ tag: 'div[data-credential-block]' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['div', mergeAttributes(HTMLAttributes)];
  },

  addCommands() {
    return {
      insertCredentialBlock:
        (data) =>
        (props) => {
          const filled = data ?? defaultBlockData('credentialBlock');
          return insertBlock(props, { type: this.name, attrs: { data: filled } });
        },
    };
  },
});
