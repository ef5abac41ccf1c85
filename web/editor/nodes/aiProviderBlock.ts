import { mergeAttributes, Node } from '@tiptap/core';
import { jsonAttribute, textAttribute } from './attributeHelpers';

/** An AI provider card: endpoint, models and a sealed API key. */
export const AiProviderBlock = Node.create({
  name: 'aiProviderBlock',
  group: 'block',
  atom: true,

  addAttributes() {
    return {
      id: textAttribute('id', 'data-id'),
      data: jsonAttribute('data', 'data-ai-provider-block', null),
    };
  },

  parseHTML() {
    return [{ tag: 'div[data-type="ai-provider-block"]' }];
  },

  renderHTML({ HTMLAttributes }) {
    return ['div', mergeAttributes(HTMLAttributes, { 'data-type': 'ai-provider-block' })];
  },
});
