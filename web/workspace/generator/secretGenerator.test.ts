import { describe, expect, it } from 'vitest';
import { wordlist } from '@scure/bip39/wordlists/english.js';
import { CHARACTER_SETS, cryptoRandomBelow, generateCharacters, generateWords, strengthBits } from './secretGenerator';

describe('secret generator', () => {
  it.each([
    [8, ['digits'] as const],
    [24, ['lower', 'upper', 'digits', 'symbols'] as const],
    [128, ['upper', 'symbols'] as const],
  ])('gives %i characters of the chosen sets, with one of each at least', (length, sets) => {
    for (let round = 0; round < 200; round++) {
      const secret = generateCharacters({ length, sets: [...sets] });
      expect(secret).toHaveLength(length);
      const allowed = sets.map((set) => CHARACTER_SETS[set]).join('');
      expect([...secret].every((character) => allowed.includes(character))).toBe(true);
      for (const set of sets) expect([...CHARACTER_SETS[set]].some((character) => secret.includes(character))).toBe(true);
    }
  });

  it('keeps lengths within 8 to 128 and never writes a quote, backslash, backquote or "$"', () => {
    expect(generateCharacters({ length: 2, sets: ['lower'] })).toHaveLength(8);
    expect(generateCharacters({ length: 1000, sets: ['lower'] })).toHaveLength(128);
    expect(Object.values(CHARACTER_SETS).join('')).not.toMatch(/["'`\\$\s]/);
  });

  it('draws uniformly: each of 10 values about a tenth of 100,000 draws', () => {
    const counts = new Array<number>(10).fill(0);
    for (let draw = 0; draw < 100_000; draw++) counts[cryptoRandomBelow(10)]! += 1;
    for (const count of counts) expect(Math.abs(count - 10_000)).toBeLessThan(600);
  });

  it('joins words of the list with the separator, capitalised when asked, and tells the strength', () => {
    const phrase = generateWords({ words: 5, separator: '-', capitalize: true });
    const words = phrase.split('-');
    expect(words).toHaveLength(5);
    for (const word of words) expect(wordlist).toContain(word.toLowerCase());
    expect(words.every((word) => word[0] === word[0]!.toUpperCase())).toBe(true);
    expect(strengthBits({ mode: 'words', words: 5, separator: '-', capitalize: false })).toBe(55);
    expect(strengthBits({ mode: 'characters', length: 20, sets: ['lower', 'upper', 'digits'] })).toBe(119);
  });
});
