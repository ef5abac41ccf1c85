// The editor a user types into: the document schema plus what drives the
// toolbar, menus, overlays and suggestions, with their commands and
// shortcuts. Kept out of the schema set, which every conversion loads.
import type { AnyExtension, EditorOptions } from '@tiptap/core';
import { documentEditorOptions } from './extensions';
import { BlockFormatting } from './formatting/formattingCommands';
import { AlignmentKeys, FormattingKeys } from './formatting/formattingKeys';
import { ListNormalization } from './formatting/listNormalization';
import { SlashCommand } from './formatting/slashCommand';
import { SuggestionPopupHolder } from './formatting/suggestionPopup';
import { emojiSuggestion, mentionSuggestion, type MentionCandidate } from './formatting/suggestions';
import { UiStateExtension } from './formatting/uiState';
import { ImageTools } from './images/imageTools';
import { BlockKeys } from './menus/blockActions';
import { TableTools } from './tables/tableTools';

export interface EditingOptions {
  placeholder?: string | (() => string);
  /** The catalogue in the language shown, for what menus match against. */
  translate: (key: string) => string;
  /** What "@" can point at. */
  mentionCandidates?: () => readonly MentionCandidate[];
}

export function createEditingExtensions(options: EditingOptions): AnyExtension[] {
  return [
    TableTools,
    BlockFormatting,
    FormattingKeys,
    AlignmentKeys,
    BlockKeys,
    ListNormalization,
    UiStateExtension,
    SuggestionPopupHolder,
    SlashCommand.configure({ translate: options.translate }),
    ImageTools,
  ];
}

export function editingEditorOptions(options: EditingOptions): Pick<EditorOptions, 'extensions' | 'enablePasteRules'> {
  return documentEditorOptions({
    placeholder: options.placeholder,
    editing: createEditingExtensions(options),
    suggestions: {
      emoji: emojiSuggestion(),
      mention: mentionSuggestion(options.mentionCandidates ?? (() => [])),
    },
  });
}
