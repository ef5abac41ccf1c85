import { mergeAttributes, Node } from '@tiptap/core';
import { textAttribute, widthAttribute } from '../../nodes/attributeHelpers';
import { insertBlock } from '../shared/insertBlock';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    secretBlock: {
      /** Inserts an empty secret chip at the selection; refused inside tables. */
      insertSecretBlock: () => ReturnType;
    };
  }
}

/**
 * An inline chip hiding a sealed rich-text fragment. `docId` names the document whose key seals
 * it, so a chip copied elsewhere still opens; `salt` is legacy and only carried along.
 */
export const SecretBlock = Node.create({
  name: 'secretBlock',
  group: 'inline',
  inline: true,
  atom: true,

  addAttributes() {
    return {
      id: textAttribute('id', 'data-id'),
      ciphertext: textAttribute('ciphertext', 'data-ciphertext'),
      nonce: textAttribute('nonce', 'data-nonce'),
      salt: textAttribute('salt', 'data-salt'),
      docId: textAttribute('docId', 'data-doc-id'),
      width: widthAttribute('width', 'data-width'),
    };
  },

  parseHTML() {
    return [{ tag: 'secret-block' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['secret-block', mergeAttributes(HTMLAttributes)];
  },

  addCommands() {
    return {
      insertSecretBlock: () => (props) => insertBlock(props, { type: this.name }),
    };
  },
});
