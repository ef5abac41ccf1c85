// Lowercase hexadecimal for sealed texts, which can run to megabytes (the
// workspace file): table lookups over typed arrays instead of per-character
// string building.

const DIGITS = new TextEncoder().encode('0123456789abcdef');
const ASCII = new TextDecoder('ascii');

/**
 * Byte values of every pair of hexadecimal digits (either case), indexed by
 * the pair's two character codes read as one 16-bit unit in this platform's
 * byte order; -1 for any other pair. Decoding then takes one lookup per byte.
 */
const PAIRS = new Int16Array(65536).fill(-1);
{
  const pair = new Uint8Array(2);
  const unit = new Uint16Array(pair.buffer);
  const digits = '0123456789abcdefABCDEF';
  for (const high of digits) {
    for (const low of digits) {
      pair[0] = high.charCodeAt(0);
      pair[1] = low.charCodeAt(0);
      PAIRS[unit[0]!] = Number.parseInt(high + low, 16);
    }
  }
}
const ENCODER = new TextEncoder();

export function toHex(bytes: Uint8Array): string {
  const characters = new Uint8Array(bytes.length * 2);
  for (let index = 0; index < bytes.length; index++) {
    const byte = bytes[index]!;
    characters[index * 2] = DIGITS[byte >> 4]!;
    characters[index * 2 + 1] = DIGITS[byte & 15]!;
  }
  return ASCII.decode(characters);
}

/** The bytes of hexadecimal text in either case; throws on an odd length or any other character. */
export function fromHex(text: string): Uint8Array {
  if (text.length % 2 !== 0) throw new Error('Invalid hexadecimal text');
  // Any character outside ASCII takes more than one byte, so the text then does not fit.
  const characters = new Uint8Array(text.length);
  if (ENCODER.encodeInto(text, characters).read !== text.length) throw new Error('Invalid hexadecimal text');
  const pairs = new Uint16Array(characters.buffer);
  const bytes = new Uint8Array(pairs.length);
  let invalid = 0;
  for (let index = 0; index < pairs.length; index++) {
    const value = PAIRS[pairs[index]!]!;
    invalid |= value;
    bytes[index] = value;
  }
  if (invalid < 0) throw new Error('Invalid hexadecimal text');
  return bytes;
}
