// "/" opens the slash menu of block commands, except where blocks cannot go
// (code, tables, quotes, callouts, formulas).
import { Extension } from '@tiptap/core';
import { PluginKey } from '@tiptap/pm/state';
import { Suggestion } from '@tiptap/suggestion';
import { slashAllowedAt, slashMenuItems, SLASH_ITEMS, type SlashItem } from './slashItems';
import { suggestionRenderer } from './suggestionPopup';

export interface SlashCommandOptions {
  /** The catalogue in the language shown: the query matches the texts the user reads. */
  translate: (key: string) => string;
  items: SlashItem[];
}

export const slashCommandKey = new PluginKey('slashCommand');

export const SlashCommand = Extension.create<SlashCommandOptions>({
  name: 'slashCommand',

  addOptions() {
    return { translate: (key) => key, items: SLASH_ITEMS };
  },

  addProseMirrorPlugins() {
    const options = this.options;
    return [
      Suggestion<SlashItem, SlashItem>({
        editor: this.editor,
        pluginKey: slashCommandKey,
        char: '/',
        allow: ({ state, range }) => slashAllowedAt(state.doc.resolve(range.from)),
        items: ({ query, editor }) => slashMenuItems(options.items, query, options.translate, editor),
        command: ({ editor, range, props: item }) => {
          if (!item.keepsQuery) editor.chain().focus().deleteRange(range).run();
          void item.run(editor, range);
        },
        render: suggestionRenderer<SlashItem>('slash'),
      }),
    ];
  },
});
