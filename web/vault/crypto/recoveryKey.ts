import { toHex } from './hex';

// Recovery key text: "VAULT-" and four groups of four uppercase hex digits.
// The whole text, prefix and hyphens included, is what Argon2id stretches.

const RECOVERY_KEY_FORM = /^VAULT-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}$/;

/**
 * Formats 10 random bytes as a recovery key. Only the first 8 bytes show up
 * in the text (64 random bits); the last two were always drawn and dropped.
 */
export function formatRecoveryKey(random: Uint8Array): string {
  if (random.length !== 10) throw new Error('Recovery key needs 10 random bytes');
  const digits = toHex(random).toUpperCase().slice(0, 16);
  return `VAULT-${digits.match(/.{4}/g)!.join('-')}`;
}

export function generateRecoveryKey(): string {
  const random = crypto.getRandomValues(new Uint8Array(10));
  try {
    return formatRecoveryKey(random);
  } finally {
    random.fill(0);
  }
}

/**
 * The recovery key as typed by a user, trimmed and upper-cased; null when it
 * cannot be one, so that no key derivation is spent on it.
 */
export function parseRecoveryKey(input: string): string | null {
  const text = input.trim().toUpperCase();
  return RECOVERY_KEY_FORM.test(text) ? text : null;
}

/** A fresh recovery salt: 16 random bytes as 32 lowercase hex digits. */
export function generateRecoverySalt(): string {
  return toHex(crypto.getRandomValues(new Uint8Array(16)));
}
