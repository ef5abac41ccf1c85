// Inserting a block at the selection, as the insert commands of every block do.
import type { CommandProps, JSONContent } from '@tiptap/core';
import { selectionInTable } from './nodeWrites';

/** Inserts `content` at the selection; refused (false) while the selection is inside a table. */
export function insertBlock({ state, commands }: CommandProps, content: JSONContent): boolean {
  return !selectionInTable(state) && commands.insertContent(content);
}
