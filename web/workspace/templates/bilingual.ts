// Texts of the built-in catalogues: one string for both languages, or a
// [zh-CN, en-US] pair.
import type { Language } from '../../shell/i18n/language';

export type Bilingual = string | readonly [zh: string, en: string];

export function pick(text: Bilingual, language: Language): string {
  return typeof text === 'string' ? text : language === 'zh-CN' ? text[0] : text[1];
}

/** The text in the other language, when it differs. */
export function otherLanguage(text: Bilingual, language: Language): string | undefined {
  if (typeof text === 'string') return undefined;
  const other = pick(text, language === 'zh-CN' ? 'en-US' : 'zh-CN');
  return other === pick(text, language) ? undefined : other;
}
