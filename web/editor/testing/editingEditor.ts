// A headless editor as the editor page builds it (schema and editing extensions), for tests.
import { Editor, type JSONContent } from '@tiptap/core';
import { createEditingExtensions } from '../editingExtensions';
import { documentEditorOptions } from '../extensions';

export function createEditingEditor(content: JSONContent[]): Editor {
  return new Editor({
    element: document.createElement('div'),
    ...documentEditorOptions({ editing: createEditingExtensions() }),
    content: { type: 'doc', content },
  });
}

export const paragraph = (text = ''): JSONContent => ({ type: 'paragraph', content: text ? [{ type: 'text', text }] : [] });

/** Presses a key in the editor as the keyboard would (the editor's own key handlers run). */
export function press(editor: Editor, key: string, options: { shiftKey?: boolean; ctrlKey?: boolean } = {}): void {
  const keyCode = { Backspace: 8, Tab: 9, Enter: 13 }[key] ?? 0;
  editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key, keyCode, bubbles: true, cancelable: true, ...options }));
}
