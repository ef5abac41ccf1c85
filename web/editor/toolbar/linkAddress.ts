// What the link popover accepts: addresses the host opens (http, https,
// mailto); a bare address becomes https.
import { isSafeLinkHref } from '../safeUrl';

const HAS_SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/** The address to link to, or null when it is empty or has a scheme the app does not open. */
export function normalizeLinkAddress(input: string): string | null {
  const text = input.trim();
  if (!text) return null;
  const address = HAS_SCHEME.test(text) && !/^[^:/]+:\d+(\/|$)/.test(text) ? text : `https://${text}`;
  return isSafeLinkHref(address) ? address : null;
}
