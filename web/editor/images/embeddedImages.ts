// Vault images in text that leaves the app: an exported Markdown file, the
// HTML copied for a chat. Their "zarel-attachment:" addresses open nothing
// outside the vault, so each becomes a data address holding the image's own
// bytes, and the text stands on its own. An image that cannot be opened
// keeps its address and is counted, for the user to be told.
import type { OpenedAttachment } from '../../vault/repository/attachmentFile';
import { bytesToBase64 } from '../../vault/repository/codec';
import { ATTACHMENT_SRC_PREFIX } from './attachmentRefs';

/** Where an image's address starts: a Markdown image's destination or an HTML `src`. */
const IMAGE_ADDRESS = new RegExp(
  `(\\]\\(<?|src=")${ATTACHMENT_SRC_PREFIX}([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})`,
  'g',
);

/** Formats every viewer shows from a data address; anything else (an SVG with its scripts) is not embedded. */
const EMBEDDABLE_TYPES = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/webp']);

export interface EmbeddedImages {
  text: string;
  /** Images left as they were: not opened, or of a type not embedded. */
  missing: number;
}

/** `text` with each vault image it shows as a data address, every image opened once. */
export async function embedAttachmentImages(text: string, open: (id: string) => Promise<OpenedAttachment>): Promise<EmbeddedImages> {
  const ids = new Set(Array.from(text.matchAll(IMAGE_ADDRESS), (match) => match[2]!));
  const addresses = new Map<string, string>();
  for (const id of ids) {
    try {
      const { header, content } = await open(id);
      if (EMBEDDABLE_TYPES.has(header.type)) addresses.set(id, `data:${header.type};base64,${await bytesToBase64(content)}`);
    } catch {
      // Counted below: the text still names it.
    }
  }
  let missing = 0;
  const embedded = text.replace(IMAGE_ADDRESS, (whole: string, start: string, id: string) => {
    const address = addresses.get(id);
    if (address) return `${start}${address}`;
    missing += 1;
    return whole;
  });
  return { text: embedded, missing };
}
