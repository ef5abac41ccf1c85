// What would keep an editor alive after it is destroyed, and with it the whole
// document it showed — past the vault's lock, for as long as the page lives.
import { Extension } from '@tiptap/core';
import { history } from '@tiptap/pm/history';
import { Schema } from '@tiptap/pm/model';
import { EditorState } from '@tiptap/pm/state';
import type { EditorView } from '@tiptap/pm/view';

interface ViewWithInput {
  input?: { hideSelectionGuard?: (() => void) | null };
}

/**
 * While a block is selected the view hides the browser's selection, and listens to the page's
 * selection changes to show it again. The listener stays when the view is destroyed and, as it
 * compares a copy of the selection with itself, never takes itself off either.
 */
export function releaseSelectionGuard(view: EditorView): void {
  const input = (view as unknown as ViewWithInput).input;
  if (!input?.hideSelectionGuard) return;
  view.dom.ownerDocument.removeEventListener('selectionchange', input.hideSelectionGuard);
  input.hideSelectionGuard = null;
}

const bareSchema = new Schema({ nodes: { doc: { content: 'text*' }, text: {} } });

/**
 * The undo history remembers the plugins of the last state it recorded a step in, and an
 * editor's plugins reach their editor: a step recorded in a bare state makes it let go of them.
 */
export function releaseHistoryPlugins(): void {
  const state = EditorState.create({ schema: bareSchema, plugins: [history()] });
  state.apply(state.tr.insertText('x', 0));
}

/** Lets go of the editor as it is destroyed. */
export const EditorRelease = Extension.create({
  name: 'editorRelease',
  onDestroy() {
    if (this.editor.isInitialized) releaseSelectionGuard(this.editor.view);
    releaseHistoryPlugins();
  },
});
