import { emojis } from '@tiptap/extension-emoji';
import { describe, expect, it } from 'vitest';
import { COMMON_EMOJI_SHORTCODES, commonEmoji, searchEmoji } from './commonEmoji';

describe('the emoji picker', () => {
  const common = commonEmoji(emojis);

  it('offers 108 distinct common emoji, every one known to the editor', () => {
    expect(COMMON_EMOJI_SHORTCODES).toHaveLength(108);
    expect(common).toHaveLength(108);
    expect(new Set(common.map((emoji) => emoji.name)).size).toBe(108);
  });

  it('finds emoji by name, shortcode or tag, ignoring case', () => {
    expect(searchEmoji(common, 'ROCKET').map((emoji) => emoji.emoji)).toEqual(['🚀']);
    expect(searchEmoji(common, 'thumbs').map((emoji) => emoji.name)).toEqual(expect.arrayContaining(['+1', '-1']));
    expect(searchEmoji(common, 'no such emoji')).toEqual([]);
    expect(searchEmoji(common, '')).toHaveLength(108);
  });
});
