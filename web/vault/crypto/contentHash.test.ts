import { describe, expect, it, vi } from 'vitest';
import { contentHash, fnv1a32 } from './contentHash';

describe('contentHash with the platform digest', () => {
  it.each([
    ['', 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855'],
    ['abc', 'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad'],
    // UTF-8, not UTF-16: "é" is the two bytes c3 a9.
    ['é', '4a99557e4033c3539de2eb65472017cad5f9557f7a0625a09f1c3f6e2ba69c4c'],
  ])('hashes %j to its SHA-256 in lowercase hex', async (text, hex) => {
    expect(await contentHash(text)).toBe(hex);
  });
});

describe('contentHash without a digest function', () => {
  it.each([
    // The empty text is the offset basis itself.
    ['', 'fnv1a:811c9dc5'],
    ['a', 'fnv1a:e40c292c'],
    ['foobar', 'fnv1a:bf9cf968'],
    ['文档', 'fnv1a:2fc43f48'],
    // Seven digits: no leading zero is written.
    ['k120', 'fnv1a:493fd3b'],
  ])('hashes %j to %s', async (text, expected) => {
    expect(await contentHash(text, null)).toBe(expected);
  });

  it('falls back when the platform has no SubtleCrypto (an insecure context)', async () => {
    vi.stubGlobal('crypto', {});
    expect(await contentHash('a')).toBe('fnv1a:e40c292c');
  });

  it('multiplies modulo 2^32 on long input', () => {
    // A plain floating-point multiplication would lose the low bits here.
    expect(fnv1a32(new TextEncoder().encode('x'.repeat(1000)))).toBe('7d18165');
  });
});
