import type { Editor } from '@tiptap/core';
import { CodeBlockLowlight } from '@tiptap/extension-code-block-lowlight';
import { VueNodeViewRenderer } from '@tiptap/vue-3';
import { effectScope, watch } from 'vue';
import { useVaultStore } from '../../../vault/vaultStore';
import { codeBlockAdditions } from './codeBlock';
import CodeBlockView from './CodeBlockView.vue';
import { codeHighlighter, forgetHighlights, grammarsLoaded, loadGrammars } from './highlighter';

const waiting = new WeakSet<Editor>();
let watchingLock = false;

/** The highlighter remembers the documents' code in the clear: it forgets it when the vault locks. */
export function forgetHighlightsOnLock(): void {
  if (watchingLock) return;
  watchingLock = true;
  const vault = useVaultStore();
  effectScope(true).run(() => watch(() => vault.isUnlocked, (unlocked) => unlocked || forgetHighlights()));
}

/**
 * Has `editor` highlight its code once the grammars are there. Until then code shows plain;
 * the highlighting of the whole document is worked out again once, whatever the number of blocks.
 */
export async function highlightWhenReady(editor: Editor): Promise<void> {
  if (grammarsLoaded() || waiting.has(editor)) return;
  waiting.add(editor);
  try {
    await loadGrammars();
  } finally {
    waiting.delete(editor);
  }
  if (editor.isDestroyed) return;
  // A step that covers a whole code block makes the highlighter work out every block again.
  const { state } = editor;
  let first = -1;
  state.doc.descendants((node, pos) => {
    if (first < 0 && node.type.name === 'codeBlock') first = pos;
    return first < 0;
  });
  if (first >= 0) editor.view.dispatch(state.tr.setNodeMarkup(first, undefined, state.doc.nodeAt(first)!.attrs).setMeta('addToHistory', false));
}

/** The code block with highlighting, its own header and settings. */
export const HighlightedCodeBlock = CodeBlockLowlight.extend({
  ...codeBlockAdditions,
  addNodeView() {
    return VueNodeViewRenderer(CodeBlockView);
  },
}).configure({ lowlight: codeHighlighter, defaultLanguage: null });
