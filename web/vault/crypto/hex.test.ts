import { describe, expect, it } from 'vitest';
import { fromHex, toHex } from './hex';

describe('hexadecimal', () => {
  it('round-trips every byte value, writes lowercase and reads either case', () => {
    const bytes = Uint8Array.from({ length: 512 }, (_, index) => index % 256);
    const text = toHex(bytes);
    expect(text).toMatch(/^[0-9a-f]{1024}$/);
    expect(text.slice(0, 8)).toBe('00010203');
    expect(fromHex(text)).toEqual(bytes);
    expect(fromHex('DEADbeef')).toEqual(Uint8Array.of(0xde, 0xad, 0xbe, 0xef));
    expect(toHex(new Uint8Array())).toBe('');
  });

  it.each(['abc', 'zz', '0g', ' 0a', 'é0', '0\u0100', `${'ab'.repeat(4096)}g0${'cd'.repeat(4096)}`, `${'ab'.repeat(4096)}0é`])('refuses %j', (text) => {
    expect(() => fromHex(text)).toThrow('Invalid hexadecimal text');
  });
});
