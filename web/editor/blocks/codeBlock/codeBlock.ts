import type { Attributes, NodeConfig } from '@tiptap/core';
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

/** What the code block adds to the framework's, the same with highlighting as without. */
export const codeBlockAdditions: Pick<NodeConfig<CodeBlockOptions>, 'addAttributes' | 'addCommands'> = {
  addAttributes() {
    const attributes: Attributes = this.parent?.() ?? {};
    // The highlighter takes the language for text and breaks on anything else as the document is
    // drawn: a stored language that is not text makes the document one that does not fit.
    return { ...attributes, language: { ...attributes.language, validate: 'string|null' } };
  },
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
export const DocumentCodeBlock = CodeBlock.extend(codeBlockAdditions);
