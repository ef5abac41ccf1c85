// Base64 (standard alphabet, "=" padding) that reads and writes byte arrays
// instead of strings, so that key material in transit through base64 can be
// overwritten afterwards: a JavaScript string can never be cleared.

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const PAD = 0x3d;
const CODES = Uint8Array.from(ALPHABET, (c) => c.charCodeAt(0));
const VALUES = new Int16Array(128).fill(-1);
CODES.forEach((code, value) => {
  VALUES[code] = value;
});

/** The base64 text of `bytes`, as ASCII bytes. */
export function encodeBase64Bytes(bytes: Uint8Array): Uint8Array {
  const out = new Uint8Array(Math.ceil(bytes.length / 3) * 4).fill(PAD);
  for (let i = 0, o = 0; i < bytes.length; i += 3, o += 4) {
    const rest = bytes.length - i;
    const chunk = (bytes[i]! << 16) | ((rest > 1 ? bytes[i + 1]! : 0) << 8) | (rest > 2 ? bytes[i + 2]! : 0);
    out[o] = CODES[(chunk >> 18) & 63]!;
    out[o + 1] = CODES[(chunk >> 12) & 63]!;
    if (rest > 1) out[o + 2] = CODES[(chunk >> 6) & 63]!;
    if (rest > 2) out[o + 3] = CODES[chunk & 63]!;
  }
  return out;
}

/** Decodes padded base64 given as ASCII bytes; anything else fails without echoing the input. */
export function decodeBase64Bytes(text: Uint8Array): Uint8Array {
  if (text.length % 4 !== 0) throw new Error('Invalid base64 text');
  const padding = text.length === 0 ? 0 : (text[text.length - 1] === PAD ? 1 : 0) + (text[text.length - 2] === PAD ? 1 : 0);
  const out = new Uint8Array((text.length / 4) * 3 - padding);
  const sextets = new Uint8Array(4);
  try {
    for (let i = 0, o = 0; i < text.length; i += 4, o += 3) {
      const last = i + 4 === text.length;
      for (let j = 0; j < 4; j++) {
        const code = text[i + j]!;
        const value = last && j >= 4 - padding ? 0 : code < 128 ? VALUES[code]! : -1;
        if (value < 0) throw new Error('Invalid base64 text');
        sextets[j] = value;
      }
      const chunk = (sextets[0]! << 18) | (sextets[1]! << 12) | (sextets[2]! << 6) | sextets[3]!;
      out[o] = chunk >> 16;
      if (o + 1 < out.length) out[o + 1] = (chunk >> 8) & 255;
      if (o + 2 < out.length) out[o + 2] = chunk & 255;
    }
    return out;
  } catch (error) {
    out.fill(0);
    throw error;
  } finally {
    sextets.fill(0);
  }
}
