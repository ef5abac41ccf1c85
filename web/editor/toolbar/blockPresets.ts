// The toolbar's preset templates, by group; the custom blocks make the cards.
import type { BlockPreset } from '../blocks/blockTemplates';

export interface PresetGroup {
  id: string;
  /** Catalogue key under "editorToolbar". */
  label: string;
  /** `label` is a catalogue key under "editorToolbar" when it starts with "preset", else a product name shown as it is. */
  presets: { id: BlockPreset; label: string }[];
}

export const BLOCK_PRESETS: PresetGroup[] = [
  {
    id: 'presets-services',
    label: 'presetServices',
    presets: [
      { id: 'service:database', label: 'presetDatabase' },
      { id: 'service:server', label: 'presetServer' },
      { id: 'service:api', label: 'presetApi' },
    ],
  },
  {
    id: 'presets-ai',
    label: 'presetAi',
    presets: [
      { id: 'ai:openai', label: 'OpenAI' },
      { id: 'ai:gemini', label: 'Gemini' },
      { id: 'ai:anthropic', label: 'Claude' },
      { id: 'ai:custom', label: 'presetCustomAi' },
    ],
  },
  {
    id: 'presets-credentials',
    label: 'presetCredentials',
    presets: [{ id: 'credential:aws', label: 'presetAws' }],
  },
];
