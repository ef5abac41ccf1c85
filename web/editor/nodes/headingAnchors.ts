import { Extension } from '@tiptap/core';
import { Plugin, PluginKey } from '@tiptap/pm/state';

/**
 * Anchors for the table of contents: every heading with text carries a unique id, written into
 * both `id` and `data-toc-id`. Headings without text get none, so an empty line being typed into
 * does not churn ids.
 */
export const HeadingAnchors = Extension.create({
  name: 'headingAnchors',

  addGlobalAttributes() {
    return [
      {
        types: ['heading'],
        attributes: {
          id: {
            default: null,
            parseHTML: (element) => element.getAttribute('id'),
            renderHTML: (attributes) => (attributes.id ? { id: attributes.id } : {}),
          },
          'data-toc-id': {
            default: null,
            parseHTML: (element) => element.getAttribute('data-toc-id'),
            renderHTML: (attributes) =>
              attributes['data-toc-id'] ? { 'data-toc-id': attributes['data-toc-id'] } : {},
          },
        },
      },
    ];
  },

  addProseMirrorPlugins() {
    const editor = this.editor;
    return [
      new Plugin({
        key: new PluginKey('headingAnchors'),
        appendTransaction(transactions, _oldState, newState) {
          // Ids written mid-composition would disturb the input method's text.
          if (!transactions.some((tr) => tr.docChanged) || editor.view.composing) return null;
          const seen = new Set<string>();
          const tr = newState.tr;
          newState.doc.descendants((node, pos) => {
            if (node.type.name !== 'heading') return true;
            const anchor = node.attrs['data-toc-id'] as string | null;
            if (node.textContent && (!anchor || seen.has(anchor))) {
              const fresh = crypto.randomUUID();
              tr.setNodeMarkup(pos, undefined, { ...node.attrs, id: fresh, 'data-toc-id': fresh });
              seen.add(fresh);
            } else if (anchor) {
              seen.add(anchor);
            }
            return false;
          });
          return tr.docChanged ? tr.setMeta('addToHistory', false) : null;
        },
      }),
    ];
  },
});
