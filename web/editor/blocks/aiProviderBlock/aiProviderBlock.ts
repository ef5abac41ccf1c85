import { mergeAttributes, Node } from '@tiptap/core';
import { jsonAttribute, textAttribute } from '../../nodes/attributeHelpers';
import { defaultBlockData } from '../blockTemplates';
import { insertBlock } from '../shared/insertBlock';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    aiProviderBlock: {
      /** Inserts an AI provider card, from `data` or empty; refused inside tables. */
      insertAiProviderBlock: (data?: Record<string, unknown>) => ReturnType;
    };
  }
}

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

  addCommands() {
    return {
      insertAiProviderBlock:
        (data) =>
        (props) => {
          const filled = data ?? defaultBlockData('aiProviderBlock');
          return insertBlock(props, { type: this.name, attrs: { data: filled } });
        },
    };
  },
});
