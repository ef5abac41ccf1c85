// Images arriving while a user edits: pasted and dropped image files are kept
// in the vault and inserted where they land (never in a table); the upload
// block is inserted by `setImageUploadNode`, and Enter on a selected one opens
// its file chooser.
import { Extension } from '@tiptap/core';
import { NodeSelection, Plugin, PluginKey } from '@tiptap/pm/state';
import { isInTable } from '../tables/tableOperations';
import { imageFilesOf, insertImageFiles } from './imageInsertion';
import { OPEN_CHOOSER_EVENT } from './imageViews';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    imageTools: {
      /** Inserts an upload block (accepting images, one file, no size limit unless given); refused in tables. */
      setImageUploadNode: (attrs?: { accept?: string; limit?: number; maxSize?: number }) => ReturnType;
    };
  }
}

export const ImageTools = Extension.create({
  name: 'imageTools',
  // Ahead of the Markdown paste, which would otherwise take the clipboard's text.
  priority: 200,

  addCommands() {
    return {
      setImageUploadNode:
        (attrs = {}) =>
        ({ state, commands }) =>
          !isInTable(state) && commands.insertContent({ type: 'imageUpload', attrs: { accept: 'image/*', limit: 1, maxSize: 0, ...attrs } }),
    };
  },

  addKeyboardShortcuts() {
    return {
      Enter: ({ editor }) => {
        const { selection } = editor.state;
        if (!(selection instanceof NodeSelection) || selection.node.type.name !== 'imageUpload') return false;
        editor.view.nodeDOM(selection.from)?.dispatchEvent(new CustomEvent(OPEN_CHOOSER_EVENT));
        return true;
      },
    };
  },

  addProseMirrorPlugins() {
    const editor = this.editor;
    return [
      new Plugin({
        key: new PluginKey('imagePaste'),
        props: {
          handlePaste(_view, event) {
            const files = imageFilesOf(event.clipboardData?.files);
            if (files.length === 0) return false;
            event.preventDefault();
            void insertImageFiles(editor, files);
            return true;
          },
          handleDrop(view, event, _slice, moved) {
            if (moved) return false;
            const files = imageFilesOf((event as DragEvent).dataTransfer?.files);
            if (files.length === 0) return false;
            event.preventDefault();
            const at = view.posAtCoords({ left: (event as DragEvent).clientX, top: (event as DragEvent).clientY })?.pos;
            void insertImageFiles(editor, files, at ?? view.state.selection.from);
            return true;
          },
        },
      }),
    ];
  },
});
