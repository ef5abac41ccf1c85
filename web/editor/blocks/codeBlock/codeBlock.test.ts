// @vitest-environment happy-dom
// A stored code block whose language is not text (a damaged document, one
// made by hand or by another program) broke the highlighter as the editor drew
// it: the page showed an empty document that the next save wrote over. Such a
// document does not fit, so it opens read-only with its text shown.
import { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { parseContentString, serializeContent } from '../../contentString';
import { createEditorExtensions } from '../../extensions';
import { loadDocument } from '../../loadDocument';

const withLanguage = (language: unknown) =>
  JSON.stringify({
    type: 'doc',
    content: [
      { type: 'paragraph', content: [{ type: 'text', text: 'Deploy' }] },
      { type: 'codeBlock', attrs: { language }, content: [{ type: 'text', text: 'systemctl restart app' }] },
    ],
  });

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

describe('a code block read from a document', () => {
  it.each([[5], [true], [{ name: 'bash' }], [['bash']]])('with the language %j does not fit, and shows its code read-only', (language) => {
    const read = parseContentString(withLanguage(language));
    expect(read.fits).toBe(false);
    expect(read.doc.textContent).toContain('systemctl restart app');
  });

  it.each([['bash'], ['not-a-language'], [null]])('with the language %j fits and is drawn', (language) => {
    const stored = withLanguage(language);
    const read = parseContentString(stored);
    expect(read.fits).toBe(true);
    editor = new Editor({ element: document.createElement('div'), extensions: createEditorExtensions() });
    loadDocument(editor, read.json!);
    expect(serializeContent(editor.state.doc)).toBe(serializeContent(read.doc));
  });
});
