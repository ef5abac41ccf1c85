// @vitest-environment happy-dom
import type { Editor, JSONContent } from '@tiptap/core';
import { NodeSelection } from '@tiptap/pm/state';
import { afterEach, describe, expect, it } from 'vitest';
import { createEditingEditor, paragraph as p, press } from '../testing/editingEditor';

let editor: Editor;
afterEach(() => editor?.destroy());

const mount = (content: JSONContent[]) => (editor = createEditingEditor(content));
const attrsOf = (name: string) => {
  const values: unknown[] = [];
  editor.state.doc.descendants((node) => {
    if (node.type.name === 'paragraph') values.push(node.attrs[name]);
  });
  return values;
};
/** The position just inside the text node reading `text`. */
const textPosition = (text: string) => {
  let found = -1;
  editor.state.doc.descendants((node, pos) => {
    if (node.isText && node.text === text) found = pos + 1;
  });
  return found;
};
const list = (type: string, ...texts: string[]): JSONContent => ({
  type,
  content: texts.map((text) => ({ type: type === 'taskList' ? 'taskItem' : 'listItem', content: [p(text)] })),
});

describe('indentation', () => {
  it('steps by 30 px and stops at 210 and at 0, reporting false when nothing changes', () => {
    mount([p('text')]);
    editor.commands.setTextSelection(2);
    const results = Array.from({ length: 8 }, () => editor.commands.indent());
    expect(results).toEqual([true, true, true, true, true, true, true, false]);
    expect(attrsOf('indent')).toEqual([210]);
    expect(editor.commands.unsetIndent()).toBe(true);
    expect(editor.commands.outdent()).toBe(false);
    expect(attrsOf('indent')).toEqual([0]);
  });

  it('writes the indent as a left margin and reads it back from one', () => {
    mount([p('text')]);
    editor.commands.setTextSelection(2);
    editor.commands.indent();
    editor.commands.indent();
    const html = editor.getHTML();
    expect(html).toContain('margin-left: 60px');
    mount([]);
    editor.commands.setContent('<p style="margin-left: 90px">in</p><p style="margin-left: 45px">odd</p>');
    expect(attrsOf('indent')).toEqual([90, 0]);
  });

  it('indents with Tab outside lists, nests list items with Tab inside them', () => {
    mount([p('plain'), list('bulletList', 'one', 'two')]);
    editor.commands.setTextSelection(3);
    press(editor, 'Tab');
    expect(attrsOf('indent')[0]).toBe(30);
    press(editor, 'Tab', { shiftKey: true });
    expect(attrsOf('indent')[0]).toBe(0);
    // Inside the second item: it nests under the first instead.
    editor.commands.setTextSelection(textPosition('two'));
    press(editor, 'Tab');
    const items = (editor.getJSON().content![1] as JSONContent).content!;
    expect(items).toHaveLength(1);
    expect(items[0]!.content![1]!.type).toBe('bulletList');
    expect(attrsOf('indent').every((value) => value === 0)).toBe(true);
  });
});

describe('node alignment and background', () => {
  it('toggles centring on two paragraphs, one already centred: both centred, then both cleared', () => {
    mount([{ ...p('one'), attrs: { nodeTextAlign: 'center' } }, p('two')]);
    editor.commands.setTextSelection({ from: 2, to: 8 });
    expect(editor.commands.toggleNodeTextAlign('center')).toBe(true);
    expect(attrsOf('nodeTextAlign')).toEqual(['center', 'center']);
    expect(editor.commands.toggleNodeTextAlign('center')).toBe(true);
    expect(attrsOf('nodeTextAlign')).toEqual([null, null]);
    expect(editor.commands.unsetNodeTextAlign()).toBe(false);
  });

  it('renders alignment as text-align and vertical-align styles', () => {
    mount([p('one')]);
    editor.commands.setTextSelection(2);
    editor.commands.setNodeAlignment('right', 'bottom');
    expect(editor.getHTML()).toMatch(/style="[^"]*text-align: right;[^"]*vertical-align: bottom/);
  });

  it('refuses values outside the allowed set', () => {
    mount([p('one')]);
    editor.commands.setTextSelection(2);
    expect(editor.commands.setNodeTextAlign('middle')).toBe(false);
    expect(editor.commands.setNodeVAlign('center')).toBe(false);
  });

  it('colours a selected list as a whole and the paragraph under a cursor', () => {
    mount([list('bulletList', 'a', 'b'), p('after')]);
    editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, 0)));
    expect(editor.commands.setNodeBackgroundColor('#e7f5ed')).toBe(true);
    // The list's paragraphs are inner targets, so they carry it rather than the list.
    expect(attrsOf('backgroundColor')).toEqual(['#e7f5ed', '#e7f5ed', null]);
  });
});

describe('line height', () => {
  it('sets it on list items and their paragraphs alike, and resets it', () => {
    mount([list('bulletList', 'a')]);
    editor.commands.setTextSelection(3);
    expect(editor.commands.setLineHeight('1.5')).toBe(true);
    const json = JSON.stringify(editor.getJSON());
    expect(json.match(/"lineHeight":"1.5"/g)).toHaveLength(2);
    expect(editor.commands.unsetLineHeight()).toBe(true);
    expect(JSON.stringify(editor.getJSON())).not.toContain('"1.5"');
  });
});

describe('Backspace', () => {
  const code: JSONContent = { type: 'codeBlock', attrs: { language: null }, content: [{ type: 'text', text: 'x = 1' }] };
  const rule: JSONContent = { type: 'horizontalRule' };
  const quote: JSONContent = { type: 'blockquote', content: [p('quoted')] };
  const callout: JSONContent = { type: 'callout', attrs: { color: 'blue' }, content: [p('note')] };
  const image: JSONContent = { type: 'image', attrs: { src: 'https://example.com/a.png' } };
  const table: JSONContent = { type: 'table', content: [{ type: 'tableRow', content: [{ type: 'tableCell', content: [p('cell')] }] }] };
  const types = () => (editor.getJSON().content ?? []).map((node) => node.type);

  it.each([
    ['a code block', code],
    ['a rule', rule],
    ['a quote', quote],
    ['a callout', callout],
    ['an image', image],
  ])('at the start of a paragraph after %s selects it; a second Backspace deletes it', (_case, block) => {
    mount([block, p('after')]);
    editor.commands.setTextSelection(editor.state.doc.child(0).nodeSize + 1);
    press(editor, 'Backspace');
    expect(types()).toEqual([block.type, 'paragraph']);
    expect(editor.state.selection).toBeInstanceOf(NodeSelection);
    expect(editor.state.selection.from).toBe(0);
    press(editor, 'Backspace');
    expect(types()).toEqual(['paragraph']);
    expect(editor.state.doc.textContent).toBe('after');
  });

  it('removes an empty paragraph in front of the block it then selects', () => {
    mount([code, p(''), p('last')]);
    editor.commands.setTextSelection(editor.state.doc.child(0).nodeSize + 1);
    press(editor, 'Backspace');
    expect(types()).toEqual(['codeBlock', 'paragraph']);
    expect(editor.state.selection).toBeInstanceOf(NodeSelection);
  });

  it('selects a table as a whole, and a second Backspace deletes it', () => {
    mount([table, p('after')]);
    editor.commands.setTextSelection(editor.state.doc.child(0).nodeSize + 1);
    press(editor, 'Backspace');
    expect(types()).toEqual(['table', 'paragraph']);
    press(editor, 'Backspace');
    expect(types()).toEqual(['paragraph']);
  });

  it('joins ordinary paragraphs and leaves list items to the lists', () => {
    mount([p('one'), p('two'), list('bulletList', 'a', 'b')]);
    editor.commands.setTextSelection(6);
    press(editor, 'Backspace');
    expect(editor.state.doc.child(0).textContent).toBe('onetwo');
  });

  it.each(['bulletList', 'orderedList', 'taskList'])('in the empty paragraph between two %s leaves one list', (type) => {
    mount([list(type, 'a', 'b'), p(''), list(type, 'c')]);
    const emptyAt = editor.state.doc.child(0).nodeSize + 1;
    editor.commands.setTextSelection(emptyAt);
    press(editor, 'Backspace');
    // The editor keeps a paragraph after a list so the cursor can leave it.
    expect(types()).toEqual([type, 'paragraph']);
    expect(editor.state.doc.child(0).childCount).toBe(3);
    // The cursor ends where the text before the removed paragraph ended.
    expect(editor.state.selection.$from.parent.textContent).toBe('b');
    expect(editor.state.selection.$from.parentOffset).toBe(1);
  });

  it('leaves two lists of different kinds apart', () => {
    mount([list('bulletList', 'a'), p(''), list('orderedList', 'b')]);
    editor.commands.setTextSelection(editor.state.doc.child(0).nodeSize + 1);
    press(editor, 'Backspace');
    expect(types().filter((type) => type !== 'paragraph')).toEqual(['bulletList', 'orderedList']);
  });
});

describe('the ui state', () => {
  it('starts at its defaults for each editor and is reset by resetUiState', () => {
    mount([p('a')]);
    editor.commands.setLockDragHandle(true);
    editor.commands.aiGenerationShow();
    expect(editor.storage.uiState).toMatchObject({ lockDragHandle: true, aiGenerationActive: true });
    editor.commands.resetUiState();
    expect(editor.storage.uiState.lockDragHandle).toBe(false);
    const other = createEditingEditor([p('b')]);
    expect(other.storage.uiState.aiGenerationActive).toBe(false);
    other.destroy();
  });
});

describe('the alignment keys', () => {
  it('align the paragraph, and the selected cells inside a table', () => {
    mount([p('text'), { type: 'table', content: [{ type: 'tableRow', content: [{ type: 'tableCell', content: [p('cell')] }] }] }]);
    editor.commands.setTextSelection(2);
    const key = (letter: string) =>
      editor.view.dom.dispatchEvent(
        new KeyboardEvent('keydown', { key: letter, keyCode: letter.charCodeAt(0), ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true }),
      );
    key('R');
    expect(editor.state.doc.child(0).attrs.textAlign).toBe('right');
    editor.commands.setTextSelection(textPosition('cell'));
    key('E');
    const cell = editor.state.doc.child(1).child(0).child(0);
    expect(cell.attrs.textAlign).toBe('center');
    expect(cell.child(0).attrs.textAlign).toBeNull();
  });

  it('claim Ctrl+Shift+R even where nothing aligns, so that the page never reloads over typing', () => {
    mount([{ type: 'horizontalRule' }, p('')]);
    editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, 0)));
    const event = new KeyboardEvent('keydown', { key: 'R', keyCode: 82, ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true });
    editor.view.dom.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
  });
});
