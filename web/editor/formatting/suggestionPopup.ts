// One pop-up list per editor for the slash menu and the emoji and mention
// suggestions: the suggestion plugins write its state, the page's menu
// component draws it. Keys move the highlight with wrap-around, Enter chooses.
import { Extension, type Editor } from '@tiptap/core';
import type { SuggestionOptions, SuggestionProps } from '@tiptap/suggestion';
import { shallowRef, type ShallowRef } from 'vue';

export type SuggestionKind = 'slash' | 'emoji' | 'mention';

export interface SuggestionPopupState<Item = unknown> {
  kind: SuggestionKind;
  items: Item[];
  highlighted: number;
  /** Where the typed trigger is on the screen. */
  clientRect: () => DOMRect | null;
  choose: (index: number) => void;
}

export type SuggestionPopup = ShallowRef<SuggestionPopupState | null>;

declare module '@tiptap/core' {
  interface Storage {
    suggestionPopup: { popup: SuggestionPopup };
  }
}

/** Holds the editor's one pop-up; the suggestion plugins find it in the editor's storage. */
export const SuggestionPopupHolder = Extension.create<Record<string, never>, { popup: SuggestionPopup }>({
  name: 'suggestionPopup',
  addStorage: () => ({ popup: shallowRef(null) }),
});

export const popupOf = (editor: Editor): SuggestionPopup => editor.storage.suggestionPopup.popup;

/** Moves the highlight; the list wraps around at both ends. */
export function moveHighlight(popup: SuggestionPopup, step: 1 | -1): void {
  const current = popup.value;
  if (!current || current.items.length === 0) return;
  const count = current.items.length;
  popup.value = { ...current, highlighted: (current.highlighted + step + count) % count };
}

export function highlight(popup: SuggestionPopup, index: number): void {
  const current = popup.value;
  if (current && index !== current.highlighted && index >= 0 && index < current.items.length) popup.value = { ...current, highlighted: index };
}

/** The render hooks of a suggestion plugin, writing into the editor's pop-up. */
export function suggestionRenderer<Item>(kind: SuggestionKind): SuggestionOptions<Item>['render'] {
  return () => {
    let popup: SuggestionPopup | null = null;
    const show = (props: SuggestionProps<Item>) => {
      popup = popupOf(props.editor);
      const previous = popup.value;
      // The highlight goes back to the first item whenever the list changes.
      const same = previous?.kind === kind && previous.items.length === props.items.length && previous.items.every((item, i) => item === props.items[i]);
      popup.value = {
        kind,
        items: props.items,
        highlighted: same ? previous.highlighted : 0,
        clientRect: () => props.clientRect?.() ?? null,
        choose: (index) => {
          const item = props.items[index];
          if (item !== undefined) props.command(item);
        },
      };
    };
    return {
      onStart: show,
      onUpdate: show,
      onExit: () => {
        if (popup?.value?.kind === kind) popup.value = null;
      },
      onKeyDown: ({ event }) => {
        if (!popup?.value) return false;
        if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
          moveHighlight(popup, event.key === 'ArrowDown' ? 1 : -1);
          return true;
        }
        if (event.key === 'Enter') {
          if (popup.value.items.length === 0) return false;
          popup.value.choose(popup.value.highlighted);
          return true;
        }
        return false;
      },
    };
  };
}
