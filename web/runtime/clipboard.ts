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
