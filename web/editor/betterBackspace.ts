// Backspace never merges text into a block it cannot hold or see into: at the
// start of a text block that follows a code block, table, callout, quote,
// rule, image or card (or right after a secret chip), the first Backspace
// selects that block (an empty paragraph in front of it goes first); only a
// second one, with the block shown selected, deletes it.
import { Extension } from '@tiptap/core';
import type { Node as ProseMirrorNode, ResolvedPos } from '@tiptap/pm/model';
import { NodeSelection, TextSelection, type EditorState, type Transaction } from '@tiptap/pm/state';

/** Blocks Backspace selects instead of joining into; every atom block counts too. */
const GUARDED_BLOCKS = new Set([
  'codeBlock',
  'table',
  'callout',
  'blockquote',
  'horizontalRule',
  'image',
  'taskItem',
  'credentialBlock',
  'serviceBlock',
  'linkBlock',
  'paper',
]);
/** Inline atoms that hold data the user cannot see in place. */
const GUARDED_INLINE = new Set(['secretBlock']);
/** List items keep their own Backspace (joining items, lifting out of the list). */
const LIST_ITEMS = new Set(['listItem', 'taskItem']);

function cursorOf(state: EditorState): ResolvedPos | null {
  return state.selection instanceof TextSelection ? state.selection.$cursor : null;
}

const isGuarded = (node: ProseMirrorNode) => node.isBlock && (node.isAtom || GUARDED_BLOCKS.has(node.type.name));

/**
 * The guarded block just before the cursor's block, if the cursor is at that
 * block's start, with the depth at which it was found. Walks up through first
 * children, as joining backwards does, but never out of an isolating node (a
 * table cell) or a list item.
 */
function guardedBlockBefore($cursor: ResolvedPos): { pos: number; depth: number } | null {
  if ($cursor.parentOffset > 0 || !$cursor.parent.isTextblock) return null;
  for (let depth = $cursor.depth; depth > 0; depth -= 1) {
    const index = $cursor.index(depth - 1);
    if (index > 0) {
      const before = $cursor.node(depth - 1).child(index - 1);
      return isGuarded(before) ? { pos: $cursor.before(depth) - before.nodeSize, depth } : null;
    }
    const parent = $cursor.node(depth - 1);
    if (parent.type.spec.isolating || LIST_ITEMS.has(parent.type.name)) return null;
  }
  return null;
}

function guardedInlineBefore($cursor: ResolvedPos): number | null {
  const before = $cursor.nodeBefore;
  return before && GUARDED_INLINE.has(before.type.name) ? $cursor.pos - before.nodeSize : null;
}

/** Selects the block Backspace would otherwise join into or delete; false when there is none. */
export function selectBlockBeforeCursor(state: EditorState, dispatch?: (tr: Transaction) => void): boolean {
  const $cursor = cursorOf(state);
  if (!$cursor) return false;
  const inline = guardedInlineBefore($cursor);
  if (inline !== null) {
    dispatch?.(state.tr.setSelection(NodeSelection.create(state.doc, inline)).scrollIntoView());
    return true;
  }
  const found = guardedBlockBefore($cursor);
  if (!found) return false;
  const tr = state.tr;
  // An empty paragraph in front of the block goes: the block is what the user reached.
  const block = $cursor.parent;
  if (found.depth === $cursor.depth && block.type.name === 'paragraph' && block.content.size === 0 && $cursor.node(-1).childCount > 1) {
    tr.delete($cursor.before(), $cursor.after());
  }
  dispatch?.(tr.setSelection(NodeSelection.create(tr.doc, found.pos)).scrollIntoView());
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
