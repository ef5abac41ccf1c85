// The extensions of an editor a user types into, beyond the document schema:
// they drive the toolbar, menus and overlays and add commands and shortcuts.
// Kept out of the schema set, which every conversion loads.
import type { AnyExtension } from '@tiptap/core';
import { BlockFormatting } from './formatting/formattingCommands';
import { FormattingKeys } from './formatting/formattingKeys';
import { ListNormalization } from './formatting/listNormalization';
import { UiStateExtension } from './formatting/uiState';
import { TableTools } from './tables/tableTools';

export function createEditingExtensions(): AnyExtension[] {
  return [TableTools, BlockFormatting, FormattingKeys, ListNormalization, UiStateExtension];
}
