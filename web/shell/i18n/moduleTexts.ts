// Catalogue texts read outside components (stores, editor block views): a
// module keeps its texts beside it and reads them in the current language.
import { readLanguage, type Language } from './language';

export interface ModuleTexts {
  /** The text under a dotted key in the current language, with `{name}` placeholders filled in; the key when there is none. */
  text(key: string, params?: Record<string, string | number>): string;
  /** A list of texts under a dotted key in the current language. */
  list(key: string): string[];
}

export function moduleTexts(messages: Record<Language, unknown>): ModuleTexts {
  function lookup(key: string): unknown {
    let value: unknown = messages[readLanguage()];
    for (const part of key.split('.')) value = (value as Record<string, unknown> | undefined)?.[part];
    return value;
  }
  return {
    text(key, params = {}) {
      const value = lookup(key);
      if (typeof value !== 'string') return key;
      return value.replace(/\{(\w+)\}/g, (match, name: string) => (name in params ? String(params[name]) : match));
    },
    list(key) {
      const value = lookup(key);
      return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
    },
  };
}
