// What a link card may keep and open: http, https and mailto addresses only,
// checked when the card is saved and again before it is opened (a card can
// arrive from a pasted or synced document that never went through the form).
// A bare address, as people type them ("example.com/docs"), is taken as https.
import { isSafeLinkHref } from '../../safeUrl';
import { normalizeLinkAddress } from '../../toolbar/linkAddress';

export interface LinkCardFields {
  title: string;
  url: string;
  description: string;
}

export type LinkCardSave = { ok: true; fields: LinkCardFields } | { ok: false; reason: 'unsafeUrl' };

/** The form's values as they are stored: trimmed, the address empty or safe. */
export function linkCardToSave(fields: LinkCardFields): LinkCardSave {
  const typed = fields.url.trim();
  // A path names no site: it is not made into one.
  const url = !typed ? '' : /^[/\\]/.test(typed) ? null : normalizeLinkAddress(typed);
  if (url === null) return { ok: false, reason: 'unsafeUrl' };
  return { ok: true, fields: { title: fields.title.trim(), url, description: fields.description.trim() } };
}

/** The address to open, or null when the card holds none that may be opened. */
export function linkToOpen(url: unknown): string | null {
  return isSafeLinkHref(url) && url.trim() ? url.trim() : null;
}
