// Passwords, tokens and passphrases from the cryptographic random source:
// characters of the chosen sets (at least one of each), or words of the
// 2048-word BIP 39 English list (11 bits each).
import { wordlist } from '@scure/bip39/wordlists/english.js';

export const CHARACTER_SETS = {
  lower: 'abcdefghijklmnopqrstuvwxyz',
  upper: 'ABCDEFGHIJKLMNOPQRSTUVWXYZ',
  digits: '0123456789',
  // No quotes, backslash, backquote or "$": a generated secret goes into .env files, URLs and shells unharmed.
  symbols: '!#%&*+,-./:;<=>?@^_~',
} as const;
export type CharacterSet = keyof typeof CHARACTER_SETS;

export const LENGTH_RANGE = { min: 8, max: 128 } as const;
export const WORD_RANGE = { min: 3, max: 12 } as const;

export interface CharacterOptions {
  length: number;
  sets: CharacterSet[];
}

export interface WordOptions {
  words: number;
  separator: string;
  /** Each word with a capital first letter. */
  capitalize: boolean;
}

export type GeneratorOptions = ({ mode: 'characters' } & CharacterOptions) | ({ mode: 'words' } & WordOptions);

/** An integer in [0, bound): uniform, from the cryptographic random source. */
export type RandomBelow = (bound: number) => number;

/** Rejection sampling over 32-bit values keeps every result equally likely. */
export const cryptoRandomBelow: RandomBelow = (bound) => {
  const limit = Math.floor(0x1_0000_0000 / bound) * bound;
  const value = new Uint32Array(1);
  do crypto.getRandomValues(value);
  while (value[0]! >= limit);
  return value[0]! % bound;
};

function clamp(value: number, range: { min: number; max: number }): number {
  return Math.min(range.max, Math.max(range.min, Math.round(value)));
}

/** Characters of the chosen sets (lower case when none is chosen), at least one of each, drawn until that holds. */
export function generateCharacters(options: CharacterOptions, random: RandomBelow = cryptoRandomBelow): string {
  const sets = options.sets.length > 0 ? [...new Set(options.sets)] : (['lower'] as CharacterSet[]);
  const length = Math.max(clamp(options.length, LENGTH_RANGE), sets.length);
  const alphabet = sets.map((set) => CHARACTER_SETS[set]).join('');
  for (;;) {
    const secret = Array.from({ length }, () => alphabet[random(alphabet.length)]).join('');
    if (sets.every((set) => [...CHARACTER_SETS[set]].some((character) => secret.includes(character)))) return secret;
  }
}

export function generateWords(options: WordOptions, random: RandomBelow = cryptoRandomBelow): string {
  const words = Array.from({ length: clamp(options.words, WORD_RANGE) }, () => wordlist[random(wordlist.length)]!);
  return words.map((word) => (options.capitalize ? `${word[0]!.toUpperCase()}${word.slice(1)}` : word)).join(options.separator);
}

export function generateSecret(options: GeneratorOptions, random: RandomBelow = cryptoRandomBelow): string {
  return options.mode === 'characters' ? generateCharacters(options, random) : generateWords(options, random);
}

/** The strength of the options in bits, as the number of equally likely results. */
export function strengthBits(options: GeneratorOptions): number {
  if (options.mode === 'words') return Math.round(clamp(options.words, WORD_RANGE) * Math.log2(wordlist.length));
  const alphabet = (options.sets.length > 0 ? options.sets : ['lower']).reduce((size, set) => size + CHARACTER_SETS[set as CharacterSet].length, 0);
  return Math.round(clamp(options.length, LENGTH_RANGE) * Math.log2(alphabet));
}

export const DEFAULT_GENERATOR_OPTIONS: GeneratorOptions = { mode: 'characters', length: 24, sets: ['lower', 'upper', 'digits', 'symbols'] };
