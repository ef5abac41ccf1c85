// The custom blocks' insert commands as the slash menu and the toolbar call
// them; every one is refused inside tables, where no block may go.
import type { Editor } from '@tiptap/core';
import type { BlockPreset } from '../blocks/blockTemplates';
import { isInTable } from '../tables/tableOperations';

const COMMANDS = {
  toggleCallout: (editor: Editor) => editor.chain().focus().toggleCallout().run(),
  insertMathBlock: (editor: Editor) => editor.chain().focus().insertMathBlock().run(),
  insertPaper: (editor: Editor) => editor.chain().focus().insertPaper().run(),
  insertSecretBlock: (editor: Editor) => editor.chain().focus().insertSecretBlock().run(),
  insertLinkBlock: (editor: Editor) => editor.chain().focus().insertLinkBlock().run(),
} as const;

export type BlockCommand = keyof typeof COMMANDS;

export function canRunBlockCommand(editor: Editor): boolean {
  return editor.isEditable && !isInTable(editor.state);
}

export function runBlockCommand(editor: Editor, name: BlockCommand): boolean {
  return canRunBlockCommand(editor) && COMMANDS[name](editor);
}

export function insertPreset(editor: Editor, preset: BlockPreset): boolean {
  return canRunBlockCommand(editor) && editor.chain().focus().insertBlockPreset(preset).run();
}
