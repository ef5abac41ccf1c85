// @vitest-environment happy-dom
import { Editor, type JSONContent } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { documentEditorOptions } from '../extensions';
import { ALLOW_STRUCTURAL_CHANGE } from './tableContentGuard';

let editor: Editor;
afterEach(() => editor?.destroy());

const p = (text: string): JSONContent => ({ type: 'paragraph', content: text ? [{ type: 'text', text }] : [] });
const tableCell = (text: string): JSONContent => ({ type: 'tableCell', content: [p(text)] });
const heading = (text: string): JSONContent => ({ type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text }] });

function mount(content: JSONContent[]): Editor {
  editor = new Editor({ element: document.createElement('div'), ...documentEditorOptions(), content: { type: 'doc', content } });
  return editor;
}

const table: JSONContent = {
  type: 'table',
  content: [{ type: 'tableRow', content: [tableCell('one'), tableCell('two')] }],
};
/** Inside the text of the first cell ("one"), after a heading "Title". */
const IN_CELL = 12;

function paste(flavours: Record<string, string>): void {
  const clipboardData = new DataTransfer();
  for (const [type, data] of Object.entries(flavours)) clipboardData.setData(type, data);
  editor.view.dom.dispatchEvent(new ClipboardEvent('paste', { clipboardData, bubbles: true, cancelable: true }));
}

const topLevel = () => (editor.getJSON().content ?? []).map((node) => node.type);
const cellTexts = () => {
  const texts: string[] = [];
  editor.state.doc.descendants((node) => {
    if (node.type.name === 'tableCell') texts.push(node.textContent);
    return true;
  });
  return texts;
};

describe('the table content guard', () => {
  it.each([
    ['a bulleted list as Markdown', { 'text/plain': '- first\n- second' }],
    ['a heading as HTML', { 'text/html': '<h2>Big</h2>', 'text/plain': 'Big' }],
    ['a list as HTML', { 'text/html': '<ul><li>a</li><li>b</li></ul>', 'text/plain': 'a\nb' }],
    ['a code block as HTML', { 'text/html': '<pre><code>x = 1</code></pre>', 'text/plain': 'x = 1' }],
    ['a nested table as HTML', { 'text/html': '<table><tr><td>in</td></tr></table><p>x</p>', 'text/plain': 'in' }],
  ])('keeps %s pasted into a cell out of the table, leaving the table whole', (_case, flavours) => {
    mount([heading('Title'), table]);
    editor.commands.setTextSelection(IN_CELL);
    const before = topLevel();
    paste(flavours);
    // A single block's text may land in the cell as text; the block itself never does.
    expect(topLevel()).toEqual(before);
    const inTable = JSON.stringify(editor.getJSON().content![1]);
    expect(inTable).not.toMatch(/"(heading|bulletList|listItem|codeBlock)"/);
    expect(inTable.match(/"type":"table"/g)).toHaveLength(1);
  });

  it('takes pasted plain lines as paragraphs in the cell', () => {
    mount([heading('Title'), table]);
    editor.commands.setTextSelection(IN_CELL + 2);
    paste({ 'text/plain': 'alpha\nbeta' });
    expect(topLevel()).toEqual(['heading', 'table', 'paragraph']);
    const firstCell = editor.state.doc.child(1).child(0).child(0);
    expect(cellTexts()).toEqual(['onealphabeta', 'two']);
    expect(firstCell.childCount).toBe(2);
  });

  it('lets an undo bring back a heading outside the table while the cursor is in a cell', () => {
    mount([heading('Title'), table]);
    editor.commands.setTextSelection(3);
    editor.commands.deleteNode('heading');
    expect(topLevel()[0]).toBe('table');
    editor.commands.setTextSelection(5);
    editor.commands.undo();
    expect(topLevel().slice(0, 2)).toEqual(['heading', 'table']);
  });

  it('refuses a list inserted into a cell unless the transaction carries the bypass flag', () => {
    mount([heading('Title'), table]);
    const list = editor.schema.nodeFromJSON({ type: 'bulletList', content: [{ type: 'listItem', content: [p('item')] }] });
    editor.view.dispatch(editor.state.tr.insert(IN_CELL, list));
    expect(JSON.stringify(editor.getJSON())).not.toContain('item');
    editor.view.dispatch(editor.state.tr.insert(IN_CELL, list).setMeta(ALLOW_STRUCTURAL_CHANGE, true));
    expect(JSON.stringify(editor.getJSON())).toContain('item');
  });
});
