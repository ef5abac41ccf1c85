// A headless editor as the editor page builds it (schema, editing extensions
// and suggestions), for tests; its menus read the catalogue of `language`.
import { Editor, type JSONContent } from '@tiptap/core';
import { catalogueText } from '../../shell/i18n/catalogueText';
import type { Language } from '../../shell/i18n/language';
import { editingEditorOptions } from '../editingExtensions';
import { formattingMessages } from '../formatting/formattingMessages';
import type { MentionCandidate } from '../formatting/suggestions';

export function createEditingEditor(
  content: JSONContent[],
  options: { language?: Language; mentionCandidates?: MentionCandidate[] } = {},
): Editor {
  const messages = formattingMessages[options.language ?? 'en-US'];
  // In the page, as the real one is: some commands move the page's own selection.
  const element = document.body.appendChild(document.createElement('div'));
  return new Editor({
    element,
    ...editingEditorOptions({
      translate: (key) => catalogueText(messages, key),
      mentionCandidates: () => options.mentionCandidates ?? [],
    }),
    content: { type: 'doc', content },
  });
}

export const paragraph = (text = ''): JSONContent => ({ type: 'paragraph', content: text ? [{ type: 'text', text }] : [] });

/** Presses a key in the editor as the keyboard would (the editor's own key handlers run). */
export function press(editor: Editor, key: string, options: { shiftKey?: boolean; ctrlKey?: boolean } = {}): void {
  const keyCode = { Backspace: 8, Tab: 9, Enter: 13, Escape: 27, ArrowUp: 38, ArrowDown: 40 }[key] ?? 0;
  editor.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key, keyCode, bubbles: true, cancelable: true, ...options }));
}

/** Types text as an input method would, so input rules and suggestions see it. */
export function typeText(editor: Editor, text: string): void {
  for (const character of text) {
    const { from, to } = editor.state.selection;
    const handled = editor.view.someProp('handleTextInput', (handler) => handler(editor.view, from, to, character, () => editor.state.tr.insertText(character, from, to)));
    if (!handled) editor.view.dispatch(editor.state.tr.insertText(character, from, to));
  }
}
