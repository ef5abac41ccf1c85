// @vitest-environment happy-dom
import type { Editor, JSONContent } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { createEditingEditor, paragraph as p, press } from '../testing/editingEditor';
import { colorBlockText, deleteBlock, duplicateBlock, onWholeBlock, topLevelBlockAt } from './blockActions';

let editor: Editor;
afterEach(() => editor?.destroy());

const texts = () => {
  const found: string[] = [];
  editor.state.doc.forEach((node) => found.push(`${node.type.name}:${node.textContent}`));
  return found;
};

describe('block actions', () => {
  const doc: JSONContent[] = [p('one'), { type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text: 'two' }] }, p('three')];

  it('finds the top-level block of a position, also between blocks', () => {
    editor = createEditingEditor(doc);
    expect(topLevelBlockAt(editor, 2)).toMatchObject({ pos: 0 });
    expect(topLevelBlockAt(editor, 5)).toMatchObject({ pos: 5 });
    expect(topLevelBlockAt(editor, 7)!.node.type.name).toBe('heading');
    expect(topLevelBlockAt(editor, editor.state.doc.content.size)!.node.textContent).toBe('three');
  });

  it('deletes and duplicates a block, and refuses a position that is no longer a block start', () => {
    editor = createEditingEditor(doc);
    expect(duplicateBlock(editor, 5)).toBe(true);
    expect(texts()).toEqual(['paragraph:one', 'heading:two', 'heading:two', 'paragraph:three']);
    expect(editor.state.selection.$from.parent.type.name).toBe('heading');
    expect(deleteBlock(editor, 0)).toBe(true);
    expect(texts()).toEqual(['heading:two', 'heading:two', 'paragraph:three']);
    expect(deleteBlock(editor, 3)).toBe(false);
  });

  it('duplicates the block at the cursor with Cmd/Ctrl+D', () => {
    editor = createEditingEditor(doc);
    editor.commands.setTextSelection(2);
    press(editor, 'd', { ctrlKey: true });
    expect(texts().slice(0, 2)).toEqual(['paragraph:one', 'paragraph:one']);
  });

  it('colours the whole text of a block, and "inherit" takes the colour off again', () => {
    editor = createEditingEditor([{ type: 'paragraph', content: [{ type: 'text', text: 'ab' }, { type: 'text', text: 'cd', marks: [{ type: 'bold' }] }] }]);
    expect(colorBlockText(editor, 0, '#0b6e99', 'text')).toBe(true);
    const colours = () => editor.state.doc.child(0).content.content.map((node) => node.marks.find((mark) => mark.type.name === 'textStyle')?.attrs.color ?? null);
    expect(colours()).toEqual(['#0b6e99', '#0b6e99']);
    expect(colorBlockText(editor, 0, '#e03e3e', 'background')).toBe(true);
    expect(JSON.stringify(editor.getJSON())).toContain('"highlight","attrs":{"color":"#e03e3e33"}');
    expect(colorBlockText(editor, 0, 'inherit', 'text')).toBe(true);
    expect(colours()).toEqual([null, null]);
  });

  it('turns a whole block into a heading from the block menu', () => {
    editor = createEditingEditor(doc);
    expect(onWholeBlock(editor, 10, () => editor.chain().setHeading({ level: 1 }).run())).toBe(true);
    expect(texts()[2]).toBe('heading:three');
  });
});
