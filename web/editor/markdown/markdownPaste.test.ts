// @vitest-environment happy-dom
import { Editor, type JSONContent } from '@tiptap/core';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { documentEditorOptions } from '../extensions';

let editor: Editor;

function editorWith(content: JSONContent = { type: 'doc', content: [{ type: 'paragraph' }] }): Editor {
  editor = new Editor({ element: document.createElement('div'), ...documentEditorOptions(), content });
  return editor;
}

function paste(flavours: Record<string, string>): void {
  const clipboardData = new DataTransfer();
  for (const [type, data] of Object.entries(flavours)) clipboardData.setData(type, data);
  editor.view.dom.dispatchEvent(new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true }));
}

const blockTypes = () => (editor.getJSON().content ?? []).map((node) => node.type);
const linksIn = () => {
  const links: string[] = [];
  editor.state.doc.descendants((node) => {
    for (const mark of node.marks) if (mark.type.name === 'link') links.push(`${node.text}->${String(mark.attrs.href)}`);
  });
  return links;
};

afterEach(() => editor.destroy());

describe('pasting plain text', () => {
  it('converts Markdown into rich blocks', () => {
    editorWith();
    paste({ 'text/plain': '# Plan\r\n\r\n\r\n\r\n- one\n- **two**\n\n| a | b |\n|---|---|\n| 1 | 2 |' });
    // The editor keeps a paragraph after a table so the cursor can leave it.
    expect(blockTypes()).toEqual(['heading', 'bulletList', 'table', 'paragraph']);
    expect(editor.state.doc.child(1).textContent).toBe('onetwo');
  });

  it('keeps a product of numbers as the same text in one paragraph', () => {
    editorWith();
    paste({ 'text/plain': '2 * 3 * 4' });
    expect(editor.getJSON().content).toEqual([
      expect.objectContaining({ type: 'paragraph', content: [{ type: 'text', text: '2 * 3 * 4' }] }),
    ]);
  });

  it('trims the label and target of a pasted link', () => {
    editorWith();
    paste({ 'text/plain': '[  the docs  ](  https://example.com/docs  )' });
    expect(linksIn()).toEqual(['the docs->https://example.com/docs']);
  });

  it('pastes a link with a space before its target as plain text', () => {
    editorWith();
    paste({ 'text/plain': '[docs] (https://example.com)' });
    // Only the bare address is linked, as in any plain-text paste.
    expect(linksIn()).toEqual(['https://example.com->https://example.com']);
    expect(editor.state.doc.textContent).toBe('[docs] (https://example.com)');
  });

  it('pastes text verbatim inside a code block', () => {
    editorWith({ type: 'doc', content: [{ type: 'codeBlock', content: [{ type: 'text', text: 'x' }] }] });
    editor.commands.setTextSelection(2);
    paste({ 'text/plain': '# not a heading\n- nor a list' });
    expect(blockTypes()).toEqual(['codeBlock', 'paragraph']);
    expect(editor.state.doc.textContent).toBe('x# not a heading\n- nor a list');
  });

  it('drops links that would run script', () => {
    editorWith();
    paste({ 'text/plain': '[click](javascript:alert(1)) and [ok](https://example.com)' });
    expect(linksIn()).toEqual(['ok->https://example.com']);
  });
});

describe('pasting HTML', () => {
  it('reads it through the schema: no script, no handlers, no unsafe addresses', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    editorWith();
    paste({
      'text/html':
        '<p onclick="alert(1)">hello <a href="javascript:alert(2)">there</a> <a href="https://example.com">web</a></p>' +
        '<script>alert(3)</script><img src="x" onerror="alert(4)"><img src="https://example.com/ok.png">',
      'text/plain': 'hello there web',
    });
    const json = JSON.stringify(editor.getJSON());
    expect(json).not.toMatch(/alert|onclick|onerror|javascript/);
    expect(linksIn()).toEqual(['web->https://example.com']);
    expect(blockTypes()).toEqual(['paragraph', 'image', 'paragraph']);
    expect(editor.getHTML()).not.toMatch(/alert|onclick|onerror|javascript/);
  });
});

describe('pasting content that carries HTML and text', () => {
  it('takes the HTML: blocks and colours survive, and asterisks stay literal', () => {
    editorWith();
    paste({
      'text/html':
        '<p>pay <span style="color: rgb(224, 62, 62)">2*3*4</span> ' +
        '<secret-block data-id="s1" data-ciphertext="c0ffee" data-nonce="beef" data-doc-id="d1"></secret-block></p>',
      'text/plain': 'pay 2*3*4 ',
    });
    const paragraph = editor.getJSON().content![0]!;
    expect(paragraph.content).toEqual([
      { type: 'text', text: 'pay ' },
      { type: 'text', text: '2*3*4', marks: [{ type: 'textStyle', attrs: expect.objectContaining({ color: 'rgb(224, 62, 62)' }) }] },
      { type: 'text', text: ' ' },
      { type: 'secretBlock', attrs: expect.objectContaining({ id: 's1', ciphertext: 'c0ffee', nonce: 'beef', docId: 'd1' }) },
    ]);
  });

  it('pastes a copy from the editor back as it was', () => {
    editorWith({
      type: 'doc',
      content: [
        { type: 'paragraph', content: [{ type: 'text', text: 'a *literal* star', marks: [{ type: 'highlight', attrs: { color: '#fff7df' } }] }] },
        { type: 'credentialBlock', attrs: { id: 'c1', data: { meta: { title: 'AWS' } }, salt: null } },
        { type: 'paragraph', content: [{ type: 'text', text: '**not bold** either' }] },
      ],
    });
    const copied = editor.getHTML();
    const before = editor.getJSON().content;
    editor.commands.setContent({ type: 'doc', content: [{ type: 'paragraph' }] });
    paste({ 'text/html': copied, 'text/plain': 'a *literal* star\n\n**not bold** either' });
    expect(editor.getJSON().content).toEqual(before);
  });
});
