// The course the service and AI-provider cards share: masked until revealed;
// a reveal first comes to know the sealed values, and a failure turns the card
// to its error look with the reason; a card shown while the vault is locked
// unlocks it through the password prompt. Locking forgets what was revealed.
import { computed, onBeforeUnmount, ref, watch } from 'vue';
import { createLogger } from '../../../runtime/logger';
import { openFailureText } from './blockSecrets';
import type { PasswordPrompt } from './passwordPrompt';

/** Catalogue keys of the card's own texts. */
export interface CardRevealTexts {
  authTitle: string;
  authHint: string;
  wrongPassword: string;
  verifyFailed: string;
  /** The reason shown when the values cannot be opened (and no better one is known). */
  openFailed: string;
}

export interface CardRevealOptions {
  vault: { readonly isUnlocked: boolean; unlockVault(password: string): Promise<boolean> };
  prompt: PasswordPrompt;
  t: (key: string) => string;
  texts: CardRevealTexts;
  /** The logger's source name. */
  source: string;
  blockId: () => string;
  /** Comes to know the card's plain values; throws when they cannot be opened. */
  learn: () => Promise<void>;
  /** Forgets the plain values: the vault was locked. */
  forget: () => void;
}

export function useCardReveal(options: CardRevealOptions) {
  const { vault, prompt, t, texts } = options;
  const logger = createLogger(options.source);
  const revealed = ref(false);
  /** Why the values could not be opened; the card shows its error look while set. */
  const failure = ref('');
  const failed = computed(() => failure.value !== '');
  const locked = computed(() => !vault.isUnlocked || failed.value);

  /** Shows the error look for `error`, met while opening the values. */
  function fail(error: unknown): void {
    logger.error('Decryption failed', error instanceof Error ? error.message : '');
    failure.value = openFailureText(error, t, texts.openFailed);
  }

  /** Reveals the values, or masks them again when they are shown. */
  async function reveal(): Promise<void> {
    if (revealed.value) {
      revealed.value = false;
      return;
    }
    if (!vault.isUnlocked || !options.blockId()) return;
    try {
      await options.learn();
      failure.value = '';
      revealed.value = true;
    } catch (error) {
      fail(error);
    }
  }

  /** Unlocks the vault through the prompt; true once it is unlocked. */
  function unlockThroughPrompt(): Promise<boolean> {
    return prompt.ask({
      title: t(texts.authTitle),
      hint: t(texts.authHint),
      check: async (password) => {
        try {
          return (await vault.unlockVault(password)) ? null : t(texts.wrongPassword);
        } catch {
          return t(texts.verifyFailed);
        }
      },
    });
  }

  async function onLockedClick(): Promise<void> {
    if (vault.isUnlocked) {
      failure.value = '';
      return reveal();
    }
    if (await unlockThroughPrompt()) await reveal();
  }

  watch(
    () => vault.isUnlocked,
    (unlocked) => {
      if (unlocked) return;
      revealed.value = false;
      failure.value = '';
      options.forget();
    },
  );
  // A lock takes the card away before its watch could run: it forgets as it goes.
  onBeforeUnmount(options.forget);

  return { revealed, failure, failed, locked, fail, reveal, unlockThroughPrompt, onLockedClick };
}
