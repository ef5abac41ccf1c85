// @vitest-environment happy-dom
import { Editor, type JSONContent } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { serializeContent } from './contentString';
import { documentEditorOptions } from './extensions';
import { loadDocument } from './loadDocument';

const PARAGRAPHS = 40;
const content: JSONContent = {
  type: 'doc',
  content: [
    ...Array.from({ length: PARAGRAPHS }, (_, i) => ({ type: 'paragraph', content: [{ type: 'text', text: `Paragraph ${i}` }] })),
    { type: 'linkBlock', attrs: { title: 'Docs', url: 'https://example.com', description: '' } },
  ],
};

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

/** How many paragraph elements the editor made while `build` ran. */
function paragraphsLaidOut(build: (element: HTMLElement) => Editor): number {
  const element = document.createElement('div');
  const observer = new MutationObserver(() => {});
  observer.observe(element, { childList: true, subtree: true });
  editor = build(element);
  const made = new Set<Node>();
  for (const record of observer.takeRecords()) {
    for (const node of record.addedNodes) {
      if (node.nodeName === 'P') made.add(node);
      if (node instanceof Element) node.querySelectorAll('p').forEach((paragraph) => made.add(paragraph));
    }
  }
  observer.disconnect();
  return made.size;
}

describe('loading a document into a new editor', () => {
  it('lays the document out once', () => {
    const loaded = paragraphsLaidOut((element) => {
      const created = new Editor({ element, ...documentEditorOptions() });
      loadDocument(created, content);
      return created;
    });
    // The document's paragraphs once (the new editor's empty one may be reused for the first).
    expect(loaded).toBeGreaterThanOrEqual(PARAGRAPHS);
    expect(loaded).toBeLessThanOrEqual(1 + PARAGRAPHS);
  });

  it('shows the document with every plugin at work, nothing to undo and no update to save', () => {
    const updates: string[] = [];
    editor = new Editor({ element: document.createElement('div'), ...documentEditorOptions(), onUpdate: ({ editor: e }) => updates.push(serializeContent(e.state.doc)) });
    loadDocument(editor, content);
    expect(editor.getJSON()).toEqual(editor.schema.nodeFromJSON(content).toJSON());
    expect(editor.view.dom.querySelector('div[data-link-block]')).not.toBeNull();
    expect(editor.can().undo()).toBe(false);
    expect(updates).toEqual([]);

    editor.commands.insertContentAt(1, 'typed ');
    expect(updates).toHaveLength(1);
    expect(editor.state.doc.firstChild!.textContent).toBe('typed Paragraph 0');
    expect(editor.commands.undo()).toBe(true);
    expect(editor.state.doc.firstChild!.textContent).toBe('Paragraph 0');
  });
});
