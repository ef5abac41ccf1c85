// Images kept in the vault: a file chosen, pasted or dropped becomes a sealed
// attachment, and an attachment is shown from a page-local object address of
// its opened bytes. Those addresses are dropped when the vault locks.
import { watch } from 'vue';
import { useVaultStore } from '../../vault/vaultStore';
import type { OpenedAttachment } from '../../vault/repository/attachmentFile';
import { attachmentSrc } from './attachmentRefs';
import { imageTitle, MAX_IMAGE_BYTES, sniffImageType } from './imageFiles';

export const NOT_AN_IMAGE = 'Not an image';
export const IMAGE_TOO_LARGE = 'Image too large';

/** What images need of the vault. */
export interface AttachmentVault {
  createAttachment(content: Uint8Array, type: string, name: string): Promise<string>;
  readAttachment(id: string): Promise<OpenedAttachment>;
}

/** How many opened images stay at hand; the least recently shown beyond that are let go. */
const CACHE_LIMIT = 48;

let vaultOverride: AttachmentVault | null = null;
const opened = new Map<string, Promise<string>>();
let lockWatch: (() => void) | null = null;

/** Tests hand in a vault of their own. */
export function useAttachmentVault(vault: AttachmentVault | null): void {
  vaultOverride = vault;
}

function attachmentVault(): AttachmentVault {
  if (vaultOverride) return vaultOverride;
  const store = useVaultStore();
  // Opened images are plaintext in the page: they go with the keys.
  lockWatch ??= watch(
    () => store.isUnlocked,
    (unlocked) => {
      if (!unlocked) forgetOpenedImages();
    },
  );
  return store;
}

export interface StoredImage {
  src: string;
  title: string;
}

/** Seals an image file into the vault; refused for anything that is not one of the allowed image formats. */
export async function storeImageFile(file: Blob & { name?: string }): Promise<StoredImage> {
  if (file.size > MAX_IMAGE_BYTES) throw new Error(IMAGE_TOO_LARGE);
  const bytes = new Uint8Array(await file.arrayBuffer());
  const type = sniffImageType(bytes);
  if (!type) throw new Error(NOT_AN_IMAGE);
  const name = file.name || `image.${type.slice('image/'.length)}`;
  const id = await attachmentVault().createAttachment(bytes, type, name);
  return { src: attachmentSrc(id), title: imageTitle(file.name) };
}

/** The opened attachment `id` of the vault. */
export function openAttachment(id: string): Promise<OpenedAttachment> {
  return attachmentVault().readAttachment(id);
}

/** A page-local address showing attachment `id`; opened once and shared by every view of it. */
export function attachmentImageUrl(id: string): Promise<string> {
  let url = opened.get(id);
  if (url) {
    // Most recently used last.
    opened.delete(id);
    opened.set(id, url);
    return url;
  }
  url = attachmentVault()
    .readAttachment(id)
    .then(({ header, content }) => URL.createObjectURL(new Blob([content as BlobPart], { type: header.type })));
  // A failed opening is tried again next time (the vault may have been locked).
  url.catch(() => opened.delete(id));
  opened.set(id, url);
  for (const [oldest, address] of opened) {
    if (opened.size <= CACHE_LIMIT) break;
    opened.delete(oldest);
    void address.then((text) => URL.revokeObjectURL(text), () => {});
  }
  return url;
}

export function forgetOpenedImages(): void {
  for (const address of opened.values()) void address.then((text) => URL.revokeObjectURL(text), () => {});
  opened.clear();
}
