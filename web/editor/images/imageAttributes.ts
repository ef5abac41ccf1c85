// The size panel's values: a number of pixels, a percentage, or nothing (auto).

export const SIZE_PRESETS = ['25%', '50%', '75%', '100%'] as const;

/** "320" and "320px" are pixels, "50%" a share of the page's width; empty, "auto" or anything else is none. */
export function parseImageSize(text: string): number | string | null {
  const value = text.trim().toLowerCase();
  const pixels = /^(\d{1,5})(px)?$/.exec(value);
  if (pixels) return Number(pixels[1]) > 0 ? Number(pixels[1]) : null;
  const share = /^(\d{1,3})%$/.exec(value);
  if (share && Number(share[1]) > 0 && Number(share[1]) <= 100) return `${share[1]}%`;
  return null;
}
