// An S3 secret that an earlier version kept unsealed in local settings. The
// store clears it at start-up, but local settings live in an append-only
// database whose files keep the old record: in the desktop app the host
// rewrites that database at its next start when asked to. Until then, and
// wherever that cannot be done, the user is told and advised to rotate the key.
import { runtimeBridge } from '../runtime/runtimeBridge';
import { createLogger } from '../runtime/logger';
import { catalogueText } from '../shell/i18n/catalogueText';
import { readLanguage } from '../shell/i18n/language';
import { notify } from '../shell/notifications';
import { syncMessages } from './syncMessages';

/** Host setting: true asks the host to rewrite the local settings database at its next start. */
export const REWRITE_LOCAL_STORAGE_KEY = 'zarel-rewrite-local-storage';

const logger = createLogger('SettingsStore');

const text = (key: string) => catalogueText(syncMessages[readLanguage()], `settings.legacySecret.${key}`);

/** `clearedNow`: the store has just cleared an unsealed secret from local settings. */
export async function followUpLegacySecret(clearedNow: boolean): Promise<void> {
  if (!runtimeBridge.runtime.hasNativeHost) {
    // A browser's own database cannot be rewritten from the page.
    if (clearedNow) notify.warning(text('notErased'));
    return;
  }
  try {
    if (clearedNow) {
      await runtimeBridge.storage.setValue(REWRITE_LOCAL_STORAGE_KEY, true);
      notify.warning(text('erasedAtNextStart'));
    } else if ((await runtimeBridge.storage.getValue(REWRITE_LOCAL_STORAGE_KEY)) === true) {
      // The host could not rewrite it at this start.
      notify.warning(text('notErased'));
    }
  } catch (error) {
    logger.warn('Could not arrange for the old S3 secret to be erased', error);
    if (clearedNow) notify.warning(text('notErased'));
  }
}
