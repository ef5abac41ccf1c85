// Tab and Shift-Tab indent and outdent text blocks; lists (nesting), tables
// (moving between cells) and code keep their own Tab. Mod-A selects the whole
// document, also from inside a table or a block view. The alignment keys
// align table cells inside tables.
import { Extension, type Editor } from '@tiptap/core';
import { AllSelection } from '@tiptap/pm/state';
import { applyEditorTextAlignment } from '../tables/tableOperations';

const OWN_TAB = new Set(['bulletList', 'orderedList', 'taskList', 'table', 'codeBlock']);

/** Whether the selection lies where Tab means something else than indenting. */
function hasOwnTab(editor: Editor): boolean {
  const { $from } = editor.state.selection;
  for (let depth = $from.depth; depth > 0; depth--) if (OWN_TAB.has($from.node(depth).type.name)) return true;
  return false;
}

export const FormattingKeys = Extension.create({
  name: 'formattingKeys',
  // Below the lists' and tables' own Tab, which run first and claim it there.
  priority: 50,

  addKeyboardShortcuts() {
    // Tab stays in the editor even when the indent is at its limit.
    const indentWith = (command: 'indent' | 'outdent') => () => {
      if (hasOwnTab(this.editor)) return false;
      this.editor.commands[command]();
      return true;
    };
    return {
      Tab: indentWith('indent'),
      'Shift-Tab': indentWith('outdent'),
      'Mod-a': () => {
        const { state, view } = this.editor;
        view.dispatch(state.tr.setSelection(new AllSelection(state.doc)));
        return true;
      },
    };
  },
});

const ALIGNMENT_KEYS = { 'Mod-Shift-l': 'left', 'Mod-Shift-e': 'center', 'Mod-Shift-r': 'right', 'Mod-Shift-j': 'justify' } as const;

export const AlignmentKeys = Extension.create({
  name: 'alignmentKeys',
  // Ahead of the text alignment extension's own keys, which know nothing of table cells.
  priority: 200,

  addKeyboardShortcuts() {
    // Always claimed, so that the key never reaches the page: Ctrl+Shift+R must not reload over unsaved typing.
    return Object.fromEntries(
      Object.entries(ALIGNMENT_KEYS).map(([key, alignment]) => [
        key,
        () => {
          applyEditorTextAlignment(this.editor, alignment);
          return true;
        },
      ]),
    );
  },
});
