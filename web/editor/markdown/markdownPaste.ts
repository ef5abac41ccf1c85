import { Extension } from '@tiptap/core';
import type { Schema, Slice } from '@tiptap/pm/model';
import { Plugin, PluginKey } from '@tiptap/pm/state';
import { createLogger } from '../../runtime/logger';
import { htmlToSlice } from '../html';
import { renderMarkdown } from './markdownRender';
import { isMarkdownLike, normalizePastedMarkdown } from './markdownSigns';

const log = createLogger('Editor');

export function markdownToSlice(markdown: string, schema: Schema): Slice {
  return htmlToSlice(renderMarkdown(normalizePastedMarkdown(markdown)), schema);
}

/**
 * Plain text that looks like Markdown is pasted as rich content. A clipboard that also carries
 * HTML (a copy from this editor, a web page) is pasted from the HTML, which holds what the plain
 * text lost: blocks, colours, and asterisks that were never emphasis. Inside a code block the
 * text stays verbatim; anything else falls through to the default paste.
 */
export const MarkdownPaste = Extension.create({
  name: 'markdownPaste',

  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: new PluginKey('markdownPaste'),
        props: {
          handlePaste(view, event) {
            if (event.clipboardData?.getData('text/html').trim()) return false;
            const text = event.clipboardData?.getData('text/plain') ?? '';
            if (!text || !isMarkdownLike(text)) return false;
            if (view.state.selection.$from.parent.type.spec.code) return false;
            let slice: Slice;
            try {
              slice = markdownToSlice(text, view.state.schema);
            } catch (error) {
              log.error('Markdown conversion failed:', error);
              return false;
            }
            view.dispatch(view.state.tr.replaceSelection(slice).scrollIntoView().setMeta('paste', true));
            return true;
          },
        },
      }),
    ];
  },
});
