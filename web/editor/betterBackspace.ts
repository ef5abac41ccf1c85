// Backspace never removes a block it cannot see into in one keystroke: at the
// start of a block that follows an atom block (a card, a formula, a rule), or
// right after a secret chip, the first Backspace selects that block; only a
// second one, with the block shown selected, deletes it.
import { Extension } from '@tiptap/core';
import type { ResolvedPos } from '@tiptap/pm/model';
import { NodeSelection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';

/** Inline atoms that hold data the user cannot see in place. */
const GUARDED_INLINE = new Set(['secretBlock']);

function cursorOf(state: EditorState): ResolvedPos | null {
  return state.selection instanceof TextSelection ? state.selection.$cursor : null;
}

/** The position of an atom block just before the cursor's block, if the cursor is at that block's start. */
function atomBlockBefore($cursor: ResolvedPos): number | null {
  if ($cursor.parentOffset > 0) return null;
  // Walk up through first children, as joining backwards does, but never out of an isolating node (a table cell).
  for (let depth = $cursor.depth; depth > 0; depth -= 1) {
    const index = $cursor.index(depth - 1);
    if (index > 0) {
      const before = $cursor.node(depth - 1).child(index - 1);
      return before.isBlock && before.isAtom ? $cursor.before(depth) - before.nodeSize : null;
    }
    if ($cursor.node(depth - 1).type.spec.isolating) return null;
  }
  return null;
}

function guardedInlineBefore($cursor: ResolvedPos): number | null {
  const before = $cursor.nodeBefore;
  return before && GUARDED_INLINE.has(before.type.name) ? $cursor.pos - before.nodeSize : null;
}

/** Selects the block Backspace would otherwise delete; false when there is none. */
export function selectBlockBeforeCursor(state: EditorState, dispatch?: (tr: Transaction) => void): boolean {
  const $cursor = cursorOf(state);
  const position = $cursor ? (guardedInlineBefore($cursor) ?? atomBlockBefore($cursor)) : null;
  if (position === null) return false;
  dispatch?.(state.tr.setSelection(NodeSelection.create(state.doc, position)).scrollIntoView());
  return true;
}

export const BetterBackspace = Extension.create({
  name: 'betterBackspace',
  // Ahead of the default keymap, which would join into the block and delete it.
  priority: 1000,

  addKeyboardShortcuts() {
    return {
      Backspace: ({ editor }) => selectBlockBeforeCursor(editor.state, editor.view.dispatch),
    };
  },
});
