// The secret chip's rules that are not about drawing it.

/** How long typing pauses before the chip's document is sealed. */
export const SEAL_DELAY_MS = 500;
/** A password check this recent reveals without asking again. */
export const SESSION_MINUTES = 5;

/**
 * The document whose key seals the chip: the one it is in now, else the one it was sealed in.
 * A chip copied from another document is sealed again under its new document once opened
 * there, so it does not become unreadable when the original is deleted for good.
 */
export function sealingDocument(currentDocId: string | null, storedDocId: string | null): string | null {
  return currentDocId || storedDocId || null;
}
