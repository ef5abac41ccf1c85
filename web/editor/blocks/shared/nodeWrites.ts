// Writes from a block view back into its node.
import type { Editor } from '@tiptap/core';
import type { EditorState } from '@tiptap/pm/state';

/**
 * Sets attributes of the node at `getPos()` outside the undo history: ids given
 * to new blocks and seals that mirror what a block's own editor holds are not
 * edits a user would undo.
 */
export function writeAttributesQuietly(editor: Editor, getPos: () => number | undefined, attributes: Record<string, unknown>): void {
  const pos = getPos();
  if (editor.isDestroyed || typeof pos !== 'number') return;
  const node = editor.state.doc.nodeAt(pos);
  if (!node) return;
  editor.view.dispatch(editor.state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, ...attributes }).setMeta('addToHistory', false));
}

/**
 * Gives a block that has none a fresh id. Its view calls this as it mounts, while the editor may
 * still be drawing the document: the write waits for that to finish.
 */
export async function giveId(editor: Editor, getPos: () => number | undefined): Promise<string> {
  const id = crypto.randomUUID();
  await new Promise((done) => setTimeout(done, 0));
  writeAttributesQuietly(editor, getPos, { id });
  return id;
}

/** A record read from or written to a node, never shared with the document. */
export function copyData<T>(value: T): T {
  return value == null ? value : (JSON.parse(JSON.stringify(value)) as T);
}

/** Whether the selection lies inside a table: blocks are not inserted there. */
export function selectionInTable(state: EditorState): boolean {
  const { $from } = state.selection;
  for (let depth = $from.depth; depth > 0; depth--) {
    if ($from.node(depth).type.name === 'table') return true;
  }
  return false;
}
