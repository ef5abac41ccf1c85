// Per-editor flags the menus share: the AI writing state, the comment input
// and the block handle's lock while its menu is open or a block is dragged.
import { Extension } from '@tiptap/core';
import { reactive } from 'vue';

export interface UiState {
  aiGenerationIsSelection: boolean;
  aiGenerationIsLoading: boolean;
  aiGenerationActive: boolean;
  aiGenerationHasMessage: boolean;
  commentInputVisible: boolean;
  lockDragHandle: boolean;
  isDragging: boolean;
}

export const defaultUiState = (): UiState => ({
  aiGenerationIsSelection: false,
  aiGenerationIsLoading: false,
  aiGenerationActive: false,
  aiGenerationHasMessage: false,
  commentInputVisible: false,
  lockDragHandle: false,
  isDragging: false,
});

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    uiState: {
      aiGenerationSetIsSelection: (value: boolean) => ReturnType;
      aiGenerationSetIsLoading: (value: boolean) => ReturnType;
      aiGenerationHasMessage: (value: boolean) => ReturnType;
      aiGenerationShow: () => ReturnType;
      aiGenerationHide: () => ReturnType;
      commentInputShow: () => ReturnType;
      commentInputHide: () => ReturnType;
      setLockDragHandle: (value: boolean) => ReturnType;
      setIsDragging: (value: boolean) => ReturnType;
      resetUiState: () => ReturnType;
    };
  }
  interface Storage {
    uiState: UiState;
  }
}

export const UiStateExtension = Extension.create<Record<string, never>, UiState>({
  name: 'uiState',

  addStorage() {
    return reactive(defaultUiState());
  },

  addCommands() {
    const set =
      (values: Partial<UiState>) =>
      () => {
        Object.assign(this.storage, values);
        return true;
      };
    return {
      aiGenerationSetIsSelection: (value) => set({ aiGenerationIsSelection: value }),
      aiGenerationSetIsLoading: (value) => set({ aiGenerationIsLoading: value }),
      aiGenerationHasMessage: (value) => set({ aiGenerationHasMessage: value }),
      aiGenerationShow: () => set({ aiGenerationActive: true }),
      aiGenerationHide: () => set({ aiGenerationActive: false }),
      commentInputShow: () => set({ commentInputVisible: true }),
      commentInputHide: () => set({ commentInputVisible: false }),
      setLockDragHandle: (value) => set({ lockDragHandle: value }),
      setIsDragging: (value) => set({ isDragging: value }),
      resetUiState: () => set(defaultUiState()),
    };
  },
});
