import type { NodeConfig } from '@tiptap/core';
import { CodeBlock, type CodeBlockOptions } from '@tiptap/extension-code-block';
import { insertBlock } from '../shared/insertBlock';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    highlightedCodeBlock: {
      /** Inserts an empty code block in automatic language; refused inside tables. */
      insertCodeBlock: (language?: string | null) => ReturnType;
    };
  }
}

/** The code block's commands, the same with highlighting as without. */
export const codeBlockCommands: Pick<NodeConfig<CodeBlockOptions>, 'addCommands'> = {
  addCommands() {
    return {
      ...this.parent?.(),
      insertCodeBlock:
        (language = null) =>
        (props) =>
          insertBlock(props, { type: this.name, attrs: { language } }),
    };
  },
};

/**
 * The code block as documents are read and converted. Editors show it through the highlighted
 * one, which has the same schema; the highlighter stays out of what does not draw code.
 */
export const DocumentCodeBlock = CodeBlock.extend(codeBlockCommands);
