// The custom blocks' insert commands, as the slash menu and the toolbar call
// them. An editor built without a block's own extension still inserts the
// block with its default attributes.
import type { Editor } from '@tiptap/core';
import { isInTable } from '../tables/tableOperations';

export type BlockCommand =
  | 'toggleCallout'
  | 'insertMathBlock'
  | 'insertPaper'
  | 'insertSecretBlock'
  | 'insertLinkBlock'
  | 'insertBlockPreset';

const DEFAULT_NODES: Partial<Record<BlockCommand, string>> = {
  insertMathBlock: 'mathBlock',
  insertPaper: 'paper',
  insertSecretBlock: 'secretBlock',
  insertLinkBlock: 'linkBlock',
};

type Commands = Record<string, ((...args: unknown[]) => boolean) | undefined>;

function ownCommand(editor: Editor, name: BlockCommand) {
  return (editor.commands as unknown as Commands)[name];
}

export function canRunBlockCommand(editor: Editor, name: BlockCommand): boolean {
  if (!editor.isEditable || isInTable(editor.state)) return false;
  return !!ownCommand(editor, name) || name in DEFAULT_NODES || name === 'toggleCallout';
}

/** Runs the block's command; refused inside tables, where no block may go. */
export function runBlockCommand(editor: Editor, name: BlockCommand, ...args: unknown[]): boolean {
  if (!canRunBlockCommand(editor, name)) return false;
  const command = ownCommand(editor, name);
  if (command) return command(...args);
  if (name === 'toggleCallout') return editor.chain().focus().toggleWrap('callout').run();
  return editor.chain().focus().insertContent({ type: DEFAULT_NODES[name]! }).run();
}
