// Puts a stored document into a new editor.
import type { Editor, JSONContent } from '@tiptap/core';
import { EditorState } from '@tiptap/pm/state';

/**
 * Replaces a new editor's empty document by `content` in one state change,
 * outside the undo history and without an update event. Given as the
 * editor's initial content instead, a long document is laid out twice: the
 * editor lays its document out before it adds its plugins, and the node
 * views the plugins bring make it lay everything out again.
 */
export function loadDocument(editor: Editor, content: JSONContent): void {
  const doc = editor.schema.nodeFromJSON(content);
  editor.view.updateState(EditorState.create({ doc, plugins: editor.state.plugins }));
}
