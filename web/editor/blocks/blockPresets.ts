import { Extension } from '@tiptap/core';
import { type BlockPreset, presetBlock } from './blockTemplates';
import { insertBlock } from './shared/insertBlock';

declare module '@tiptap/core' {
  interface Commands<ReturnType> {
    blockPresets: {
      /** Inserts the card block of a template preset; refused inside tables. */
      insertBlockPreset: (preset: BlockPreset) => ReturnType;
    };
  }
}

/** The toolbar's preset menu inserts cards through this. */
export const BlockPresets = Extension.create({
  name: 'blockPresets',

  addCommands() {
    return {
      insertBlockPreset: (preset) => (props) => {
        const { type, data } = presetBlock(preset);
        return insertBlock(props, { type, attrs: { data } });
      },
    };
  },
});
