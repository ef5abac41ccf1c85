import { describe, expect, it } from 'vitest';
import { isMarkdownLike, normalizePastedMarkdown } from './markdownSigns';

describe('isMarkdownLike', () => {
  it.each([
    ['heading', '## Title'],
    ['bullet', 'intro\n  * item'],
    ['numbered item', '1. first'],
    ['inline code', 'run `npm test` now'],
    ['fence', 'see\n```\ncode'],
    ['link', '[docs](https://example.com)'],
    ['quote', '> quoted'],
    ['bold', 'a **strong** word'],
    ['emphasis', 'a *soft* word'],
    ['table row', '| a | b |'],
    ['product with asterisks', '2 * 3 * 4'],
  ])('recognises a %s', (_name, text) => expect(isMarkdownLike(text)).toBe(true));

  it.each([
    ['prose', 'Just a sentence, nothing more.'],
    ['hash without space', '#hashtag'],
    ['link with a space before the target', '[ docs ] ( https://example.com )'],
    ['quote marker without space', '>quoted'],
    ['version number', 'v1.2 released'],
  ])('leaves %s alone', (_name, text) => expect(isMarkdownLike(text)).toBe(false));
});

describe('normalizePastedMarkdown', () => {
  it('turns CRLF into LF and squeezes blank-line runs to one blank line', () => {
    expect(normalizePastedMarkdown('a\r\nb\r\n\r\n\r\n\r\nc\n\n\nd')).toBe('a\nb\n\nc\n\nd');
  });

  it('trims link labels and targets and joins bracket and parenthesis', () => {
    expect(normalizePastedMarkdown('see [  the docs ](  https://example.com/a  ) and [x] (y)')).toBe(
      'see [the docs](https://example.com/a) and [x](y)',
    );
  });
});
