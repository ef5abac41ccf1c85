// What the workspace page and the item form call: recognise a snippet and
// make its draft, and the paste drawer's state.
import { computed, ref, shallowRef } from 'vue';
import { readLanguage, type Language } from '../../shell/i18n/language';
import { draftFromTemplate } from '../model/drafts';
import { setDraftField } from '../model/fieldValues';
import type { ItemDraft, ItemType } from '../model/types';
import { getTemplate } from '../templates/templateCatalogue';
import { toDraft } from './recognitionDraft';
import { recognitionText } from './recognitionMessages';
import type { RecognitionResult } from './recognitionTypes';
import { recognize } from './recognize';
import { splitServices } from './serviceSplit';

export interface RecognizedSnippet {
  result: RecognitionResult;
  draft: ItemDraft;
}

/** The recognition of a snippet and the draft of its suggested type, or null when nothing is recognised. */
export function recognizeSnippet(text: string, language: Language = readLanguage()): RecognizedSnippet | null {
  const result = recognize(text, language);
  return result ? { result, draft: toDraft(result, result.suggestedType, language) } : null;
}

export interface RecognizedService {
  /** What tells the service apart in the snippet ("REDIS", "spring.redis", an SSH host alias, or the rest). */
  label: string;
  draft: ItemDraft;
}

/** A draft that keeps a snippet as written, for lines recognition reads nothing in: an environment config, its text secret. */
function keptAsWritten(text: string, name: string, language: Language): ItemDraft {
  const draft = draftFromTemplate('devaccess', getTemplate('environment-config', language));
  draft.name = name;
  setDraftField(draft, 'content', text);
  return draft;
}

/**
 * Each service of a snippet that holds several, recognised on its own, and
 * the lines of no service (an application's own settings) as one more item:
 * adding them all keeps every value of the paste. None for a snippet of one
 * service.
 */
export function recognizeServices(text: string, language: Language = readLanguage()): RecognizedService[] {
  return splitServices(text).map((service) => {
    const label = service.rest ? recognitionText('otherSettings', {}, language) : service.label;
    const draft = recognizeSnippet(service.text, language)?.draft ?? keptAsWritten(service.text, label, language);
    return { label, draft };
  });
}

export type RecognitionState = 'idle' | 'parsed' | 'empty';

/** "high" at 80 or more, "mid" at 65 or more, else "low". */
export function confidenceBand(confidence: number): 'high' | 'mid' | 'low' {
  return confidence >= 80 ? 'high' : confidence >= 65 ? 'mid' : 'low';
}

/**
 * The paste drawer's state: the text, the last result (and its services
 * when it holds several), whether it is stale (the text changed since), and
 * the type to apply (the suggestion unless the user picked another).
 */
export function usePasteRecognition(language: () => Language = readLanguage) {
  const text = ref('');
  const result = shallowRef<RecognitionResult | null>(null);
  const services = shallowRef<RecognizedService[]>([]);
  const state = ref<RecognitionState>('idle');
  const chosenType = ref<ItemType | null>(null);
  const recognizedText = ref('');
  const stale = computed(() => state.value !== 'idle' && text.value.trim() !== recognizedText.value);

  function run(): void {
    recognizedText.value = text.value.trim();
    result.value = recognize(text.value, language());
    services.value = result.value ? recognizeServices(text.value, language()) : [];
    state.value = result.value ? 'parsed' : 'empty';
    chosenType.value = result.value?.suggestedType ?? null;
  }

  /** A paste replaces the text and is recognised at once. */
  function paste(pasted: string): void {
    text.value = pasted;
    run();
  }

  function reset(): void {
    text.value = '';
    result.value = null;
    services.value = [];
    state.value = 'idle';
    chosenType.value = null;
    recognizedText.value = '';
  }

  /** The draft of the chosen type, and the message telling the user to check it; null without a result. */
  function apply(): { draft: ItemDraft; message: string } | null {
    if (!result.value) return null;
    const type = chosenType.value ?? result.value.suggestedType;
    const typeLabel = recognitionText(`typeLabels.${type}`, {}, language());
    return { draft: toDraft(result.value, type, language()), message: recognitionText('applied', { type: typeLabel }, language()) };
  }

  return { text, result, services, state, stale, chosenType, run, paste, reset, apply };
}
