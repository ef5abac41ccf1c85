// What an image file may be: the raster formats a page can show safely,
// told by their first bytes (a file's own name and type are only claims).

export const IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/gif', 'image/webp', 'image/avif', 'image/bmp'] as const;
export type ImageType = (typeof IMAGE_TYPES)[number];

/** The largest image kept in the vault. */
export const MAX_IMAGE_BYTES = 25 * 1024 * 1024;

const ascii = (bytes: Uint8Array, from: number, text: string) => [...text].every((char, i) => bytes[from + i] === char.charCodeAt(0));

/** The image format of `bytes`, or null when they are none of the allowed ones (SVG included: it can carry script). */
export function sniffImageType(bytes: Uint8Array): ImageType | null {
  if (bytes.length >= 8 && bytes[0] === 0x89 && ascii(bytes, 1, 'PNG\r\n\x1a\n')) return 'image/png';
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'image/jpeg';
  if (ascii(bytes, 0, 'GIF87a') || ascii(bytes, 0, 'GIF89a')) return 'image/gif';
  if (bytes.length >= 12 && ascii(bytes, 0, 'RIFF') && ascii(bytes, 8, 'WEBP')) return 'image/webp';
  if (bytes.length >= 12 && ascii(bytes, 4, 'ftyp') && (ascii(bytes, 8, 'avif') || ascii(bytes, 8, 'avis'))) return 'image/avif';
  if (bytes.length >= 2 && ascii(bytes, 0, 'BM')) return 'image/bmp';
  return null;
}

/** A file's name without its extension, for an image's caption; "image" when nothing is left. */
export function imageTitle(fileName: string | undefined): string {
  const base = (fileName ?? '').replace(/\.[^./\\]*$/, '').trim();
  return base || 'image';
}

/** Bytes as the upload cards show them: Bytes, KB, MB or GB, at most two decimals. */
export function formatFileSize(bytes: number): string {
  if (!(bytes > 0)) return '0 Bytes';
  const units = ['Bytes', 'KB', 'MB', 'GB'];
  const power = Math.min(units.length - 1, Math.floor(Math.log(bytes) / Math.log(1024)));
  return `${Number((bytes / 1024 ** power).toFixed(2))} ${units[power]}`;
}
