import { mergeAttributes, Node } from '@tiptap/core';
import { jsonAttribute, textAttribute } from './attributeHelpers';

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
});
