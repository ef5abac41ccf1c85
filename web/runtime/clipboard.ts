// Everything the app puts on the clipboard goes through here. In the desktop
// app the host writes it (the web view refuses the page's own clipboard calls
// while its document lacks the focus); in a plain browser the page does.
import type { SecretCopy } from './hostTypes';
import { runtimeBridge } from './runtimeBridge';

export type { SecretCopy } from './hostTypes';

/** A plain value (a host name, a URL, a document), with an HTML form when given. Rejects when refused. */
export function copyText(text: string, html?: string): Promise<void> {
  return runtimeBridge.clipboard.writeText(text, html);
}

/**
 * Every secret (password, key, token, one-time code, recovery key, `.env`
 * block): marked so clipboard managers keep no copy, and cleared after the
 * lifetime the user chose unless something else was copied since. The
 * answer says when; show it. Rejects when refused.
 */
export function copySecret(text: string): Promise<SecretCopy> {
  return runtimeBridge.clipboard.writeSecret(text);
}

/** Host setting: whole seconds a copied secret stays on the clipboard; 0 until something replaces it. */
export const SECRET_LIFETIME_KEY = 'zarel-clipboard-clear-seconds';
export const DEFAULT_SECRET_LIFETIME = 30;
export const SECRET_LIFETIME_CHOICES = [0, 10, 30, 60, 120] as const;

/** The lifetime the host applies: the stored one when the host would take it, else the default. */
export async function readSecretLifetime(): Promise<number> {
  const stored = await runtimeBridge.storage.getValue(SECRET_LIFETIME_KEY);
  return typeof stored === 'number' && Number.isInteger(stored) && stored >= 0 && stored <= 3600 ? stored : DEFAULT_SECRET_LIFETIME;
}

export function writeSecretLifetime(seconds: number): Promise<void> {
  return runtimeBridge.storage.setValue(SECRET_LIFETIME_KEY, seconds);
}
