// The table overlay's plugin: hover tracking for the handles and bars. The
// content guard is part of every editor's extension set; this one only
// matters where a user edits.
import { Extension } from '@tiptap/core';
import { createTableHoverStorage, tableHoverPlugin, type TableHoverStorage } from './tableHover';

declare module '@tiptap/core' {
  interface Storage {
    tableTools: TableHoverStorage;
  }
}

export const TableTools = Extension.create<Record<string, never>, TableHoverStorage>({
  name: 'tableTools',

  addStorage() {
    return createTableHoverStorage();
  },

  addProseMirrorPlugins() {
    return [tableHoverPlugin(this.editor, this.storage)];
  },
});
