// How a document names an image kept in the vault: an `image` node whose
// `src` is "zarel-attachment:" and the attachment's id. The address loads
// nothing by itself; the image view opens the attachment and shows its bytes.
import { ATTACHMENT_SRC_PREFIX, isAttachmentId } from '../../vault/layout/paths';

export { ATTACHMENT_SRC_PREFIX, attachmentSrc } from '../../vault/layout/paths';

/** The attachment an image source names, or null for any other source. */
export function attachmentIdOf(src: unknown): string | null {
  if (typeof src !== 'string' || !src.startsWith(ATTACHMENT_SRC_PREFIX)) return null;
  const id = src.slice(ATTACHMENT_SRC_PREFIX.length);
  return isAttachmentId(id) ? id : null;
}
