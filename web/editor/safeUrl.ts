/**
 * Addresses that outside content (pasted or legacy HTML, imported Markdown) may carry into a
 * document. Everything else — javascript:, vbscript:, file:, data:text/html, relative paths —
 * is dropped, because a link or image in the page must never run script or reach local files.
 */
import { attachmentIdOf } from './images/attachmentRefs';

const LINK_PROTOCOLS = new Set(['http:', 'https:', 'mailto:']);
const IMAGE_PROTOCOLS = new Set(['http:', 'https:']);
// Raster formats only: an SVG can carry script when opened on its own.
const DATA_IMAGE = /^data:image\/(png|jpeg|gif|webp|avif|bmp);base64,[a-z0-9+/=\s]*$/i;

/** The scheme as the browser would read it (it strips tabs, newlines and leading controls). */
function protocolOf(address: string): string | null {
  try {
    return new URL(address).protocol;
  } catch {
    return null;
  }
}

export function isSafeLinkHref(href: unknown): href is string {
  return typeof href === 'string' && LINK_PROTOCOLS.has(protocolOf(href) ?? '');
}

/**
 * `allowDataImages` is for rendering stored documents; HTML from outside never brings data:
 * images. An image kept in the vault is named by its attachment, which loads nothing by itself.
 */
export function isSafeImageSrc(src: unknown, options: { allowDataImages?: boolean } = {}): src is string {
  if (typeof src !== 'string') return false;
  if (attachmentIdOf(src) !== null) return true;
  if (options.allowDataImages && DATA_IMAGE.test(src.trim())) return true;
  return IMAGE_PROTOCOLS.has(protocolOf(src) ?? '');
}
