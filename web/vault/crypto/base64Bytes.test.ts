import { describe, expect, it } from 'vitest';
import { decodeBase64Bytes, encodeBase64Bytes } from './base64Bytes';

const ascii = (text: string) => new TextEncoder().encode(text);
const text = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

describe('base64 over byte arrays', () => {
  it('agrees with the standard codec for every padding length', () => {
    for (let length = 0; length <= 40; length++) {
      const bytes = crypto.getRandomValues(new Uint8Array(length));
      const encoded = encodeBase64Bytes(bytes);
      expect(text(encoded)).toBe(Buffer.from(bytes).toString('base64'));
      expect(decodeBase64Bytes(encoded)).toEqual(bytes);
    }
  });

  it('encodes a 32-byte key as 44 characters', () => {
    expect(encodeBase64Bytes(new Uint8Array(32).fill(0xfb))).toHaveLength(44);
  });

  it.each(['QUJD=', 'QU=D', 'QUJ-', 'QUJ_', 'QU JD', 'Q===', '=QUJ', 'QUJDé==='])('rejects %j', (input) => {
    expect(() => decodeBase64Bytes(ascii(input))).toThrow('Invalid base64 text');
  });
});
