// Backspace in the empty paragraph left between two lists of one kind removes
// it and makes the two lists one again.
import { Extension } from '@tiptap/core';
import { Selection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';
import { canJoin } from '@tiptap/pm/transform';

const LISTS = new Set(['bulletList', 'orderedList', 'taskList']);

export function joinListsAroundEmptyParagraph(state: EditorState, dispatch?: (tr: Transaction) => void): boolean {
  const $cursor = state.selection instanceof TextSelection ? state.selection.$cursor : null;
  if (!$cursor || $cursor.parent.type.name !== 'paragraph' || $cursor.parent.content.size > 0) return false;
  const container = $cursor.node(-1);
  const index = $cursor.index(-1);
  const before = index > 0 ? container.child(index - 1) : null;
  const after = index + 1 < container.childCount ? container.child(index + 1) : null;
  if (!before || !after || !LISTS.has(before.type.name) || before.type !== after.type) return false;
  if (dispatch) {
    const tr = state.tr.delete($cursor.before(), $cursor.after());
    // Where the two lists now meet.
    const seam = $cursor.before();
    if (canJoin(tr.doc, seam)) tr.join(seam);
    tr.setSelection(Selection.near(tr.doc.resolve(Math.max(0, seam - 1)), -1));
    dispatch(tr.scrollIntoView());
  }
  return true;
}

export const ListNormalization = Extension.create({
  name: 'listNormalization',
  priority: 1000,

  addKeyboardShortcuts() {
    return { Backspace: ({ editor }) => joinListsAroundEmptyParagraph(editor.state, editor.view.dispatch) };
  },
});
