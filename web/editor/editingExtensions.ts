// The extensions of an editor a user types into, beyond the document schema:
// they drive the toolbar, menus and overlays and add shortcuts. Kept out of
// the schema set, which every conversion loads.
import type { AnyExtension } from '@tiptap/core';
import { TableTools } from './tables/tableTools';

export function createEditingExtensions(): AnyExtension[] {
  return [TableTools];
}
