import { browserStorage } from '../../runtime/browserStorage';
import { createLogger } from '../../runtime/logger';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { LANGUAGE_KEY, LEGACY_LANGUAGE_KEY } from '../../runtime/storageKeys';

export const LANGUAGES = ['zh-CN', 'en-US'] as const;
export type Language = (typeof LANGUAGES)[number];

const logger = createLogger('App');

/** Anything but English reads as Chinese, the default. */
export function toLanguage(value: string | null): Language {
  return value === 'en-US' ? 'en-US' : 'zh-CN';
}

export function readLanguage(): Language {
  return toLanguage(browserStorage.getStringWithFallback(LANGUAGE_KEY, LEGACY_LANGUAGE_KEY));
}

/** The desktop host keeps a copy too: its application menu follows it. */
export function saveLanguage(language: Language): void {
  browserStorage.setString(LANGUAGE_KEY, language);
  if (runtimeBridge.runtime.isDesktop) {
    runtimeBridge.storage.setValue(LANGUAGE_KEY, language).catch((error: unknown) => {
      logger.warn('Failed to store the language in the host', error);
    });
  }
}
