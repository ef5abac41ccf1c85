import { Node } from '@tiptap/core';

/** The root node. `vault` is a legacy per-document record: kept and written back, never set. */
export const Document = Node.create({
  name: 'doc',
  topNode: true,
  content: 'block+',

  addAttributes() {
    return { vault: { default: null, rendered: false } };
  },
});
