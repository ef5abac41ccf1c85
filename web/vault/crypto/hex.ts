// Lowercase hexadecimal for sealed texts, which can run to megabytes (the
// workspace file): table lookups over typed arrays instead of per-character
// string building.

const DIGITS = new TextEncoder().encode('0123456789abcdef');
const ASCII = new TextDecoder('ascii');

/** Nibble values by character code; -1 for anything that is not a hexadecimal digit (either case). */
const NIBBLES = new Int8Array(128).fill(-1);
for (let value = 0; value < 16; value++) {
  NIBBLES['0123456789abcdef'.charCodeAt(value)] = value;
  NIBBLES['0123456789ABCDEF'.charCodeAt(value)] = value;
}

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
  const bytes = new Uint8Array(text.length / 2);
  for (let index = 0; index < bytes.length; index++) {
    const high = NIBBLES[text.charCodeAt(index * 2)] ?? -1;
    const low = NIBBLES[text.charCodeAt(index * 2 + 1)] ?? -1;
    if (high < 0 || low < 0) throw new Error('Invalid hexadecimal text');
    bytes[index] = (high << 4) | low;
  }
  return bytes;
}
