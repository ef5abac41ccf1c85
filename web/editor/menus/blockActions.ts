// What the block handle and its menu do to one top-level block.
import { Extension, type Editor } from '@tiptap/core';
import { NodeSelection, TextSelection } from '@tiptap/pm/state';
import { copyText } from '../../runtime/clipboard';
import { clearFormatting } from '../toolbar/toolbarState';

/** The ten block colours: text colours as they are, backgrounds as a light tint of each. */
export const BLOCK_COLORS = [
  { key: 'default', value: 'inherit' },
  { key: 'gray', value: '#9b9a97' },
  { key: 'brown', value: '#64473a' },
  { key: 'orange', value: '#d9730d' },
  { key: 'yellow', value: '#dfab01' },
  { key: 'green', value: '#0f7b6c' },
  { key: 'blue', value: '#0b6e99' },
  { key: 'purple', value: '#6940a5' },
  { key: 'pink', value: '#ad1a72' },
  { key: 'red', value: '#e03e3e' },
] as const;

/** A highlight in the colour, light enough to read dark or light text on (#rrggbbaa). */
export const backgroundTint = (value: string) => (value === 'inherit' ? value : `${value}33`);

export interface TopLevelBlock {
  pos: number;
  node: NonNullable<ReturnType<Editor['state']['doc']['nodeAt']>>;
}

/** The top-level block holding a document position. */
export function topLevelBlockAt(editor: Editor, pos: number): TopLevelBlock | null {
  const { doc } = editor.state;
  const $pos = doc.resolve(Math.max(0, Math.min(pos, doc.content.size)));
  const index = $pos.depth === 0 ? Math.min($pos.index(0), doc.childCount - 1) : $pos.index(0);
  if (index < 0 || index >= doc.childCount) return null;
  return { pos: $pos.posAtIndex(index, 0), node: doc.child(index) };
}

/** The block at `pos` again, in the current document; null when it is gone. */
function blockAt(editor: Editor, pos: number): TopLevelBlock | null {
  const block = topLevelBlockAt(editor, pos);
  return block && block.pos === pos ? block : null;
}

export function deleteBlock(editor: Editor, pos: number): boolean {
  const block = blockAt(editor, pos);
  if (!block || !editor.isEditable) return false;
  editor.view.dispatch(editor.state.tr.delete(block.pos, block.pos + block.node.nodeSize).scrollIntoView());
  return true;
}

/** Inserts a copy of the block right after it, and puts the cursor in the copy. */
export function duplicateBlock(editor: Editor, pos: number): boolean {
  const block = blockAt(editor, pos);
  if (!block || !editor.isEditable) return false;
  const after = block.pos + block.node.nodeSize;
  const tr = editor.state.tr.insert(after, block.node.copy(block.node.content));
  tr.setSelection(block.node.isTextblock ? TextSelection.near(tr.doc.resolve(after + 1)) : NodeSelection.create(tr.doc, after));
  editor.view.dispatch(tr.scrollIntoView());
  return true;
}

/** Selects the block's text (or the block itself when it holds none) so that selection commands apply to all of it. */
function selectBlock(editor: Editor, block: TopLevelBlock): void {
  const { state } = editor;
  const from = block.pos + 1;
  const to = block.pos + block.node.nodeSize - 1;
  const selection = block.node.isAtom || block.node.content.size === 0 ? NodeSelection.create(state.doc, block.pos) : TextSelection.create(state.doc, from, to);
  editor.view.dispatch(state.tr.setSelection(selection));
}

/** Runs a selection command over the whole block: turning it into another kind, clearing its formatting. */
export function onWholeBlock(editor: Editor, pos: number, run: () => boolean): boolean {
  const block = blockAt(editor, pos);
  if (!block || !editor.isEditable) return false;
  selectBlock(editor, block);
  return run();
}

export const clearBlockFormatting = (editor: Editor, pos: number) => onWholeBlock(editor, pos, () => clearFormatting(editor));

/** The whole text of a block in a text colour ("inherit" removes it), or highlighted. */
export function colorBlockText(editor: Editor, pos: number, color: string, as: 'text' | 'background'): boolean {
  const block = blockAt(editor, pos);
  if (!block || !editor.isEditable || block.node.textContent === '') return false;
  const chain = editor.chain().setTextSelection({ from: block.pos + 1, to: block.pos + block.node.nodeSize - 1 });
  if (as === 'text') return (color === 'inherit' ? chain.unsetColor().removeEmptyTextStyle() : chain.setColor(color)).run();
  return (color === 'inherit' ? chain.unsetHighlight() : chain.setHighlight({ color: backgroundTint(color) })).run();
}

/** Puts the block on the clipboard as rich and plain text, as a copy of it in the editor would. */
export async function copyBlock(editor: Editor, pos: number): Promise<boolean> {
  const block = blockAt(editor, pos);
  if (!block) return false;
  editor.view.dispatch(editor.state.tr.setSelection(NodeSelection.create(editor.state.doc, block.pos)));
  const { dom, text } = editor.view.serializeForClipboard(editor.state.selection.content());
  await copyText(text, dom.innerHTML);
  return true;
}

/** Cmd/Ctrl+D: a copy of the block the cursor is in. */
export const BlockKeys = Extension.create({
  name: 'blockKeys',

  addKeyboardShortcuts() {
    return {
      'Mod-d': () => {
        const block = topLevelBlockAt(this.editor, this.editor.state.selection.from);
        return !!block && duplicateBlock(this.editor, block.pos);
      },
    };
  },
});
