// @vitest-environment happy-dom
import { Editor } from '@tiptap/core';
import { afterEach, expect, it } from 'vitest';
import { createEditorExtensions } from '../extensions';

let editor: Editor;
afterEach(() => editor.destroy());

const heading = (text: string, anchor: string | null) => ({
  type: 'heading',
  attrs: { level: 2, id: anchor, 'data-toc-id': anchor },
  content: text ? [{ type: 'text', text }] : [],
});

it('gives each heading with text one unique anchor after a change, and empty headings none', () => {
  editor = new Editor({
    element: document.createElement('div'),
    extensions: createEditorExtensions(),
    content: { type: 'doc', content: [heading('First', 'a1'), heading('Copy', 'a1'), heading('Fresh', null), heading('', null)] },
  });
  editor.commands.insertContentAt(editor.state.doc.content.size, { type: 'paragraph' });

  const attrs = (editor.getJSON().content ?? []).slice(0, 4).map((node) => node.attrs!);
  expect(attrs[0]).toMatchObject({ id: 'a1', 'data-toc-id': 'a1' });
  for (const anchored of [attrs[1]!, attrs[2]!]) {
    expect(anchored.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(anchored['data-toc-id']).toBe(anchored.id);
  }
  expect(attrs[1]!.id).not.toBe(attrs[2]!.id);
  expect(attrs[3]).toMatchObject({ id: null, 'data-toc-id': null });
});
