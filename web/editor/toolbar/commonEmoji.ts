// The toolbar's emoji picker: a fixed set of 108 common emoji, found by name,
// shortcode or tag.
import type { EmojiItem } from '@tiptap/extension-emoji';

/** Names or shortcodes. */
export const COMMON_EMOJI_SHORTCODES = `
  grinning smiley smile grin laughing sweat_smile rofl joy slightly_smiling_face upside_down_face wink blush
  innocent smiling_face_with_three_hearts heart_eyes star_struck kissing_heart yum stuck_out_tongue_winking_eye
  zany_face money_mouth_face hugs thinking zipper_mouth_face raised_eyebrow neutral_face expressionless no_mouth
  smirk unamused roll_eyes grimacing relieved pensive sleepy sleeping nauseated_face hot_face cold_face dizzy_face
  exploding_head cowboy_hat_face partying_face sunglasses nerd_face monocle_face confused worried
  slightly_frowning_face open_mouth astonished flushed pleading_face cry sob scream confounded persevere
  disappointed sweat weary tired_face yawning_face triumph rage skull poop clown_face ghost alien robot thumbsup
  thumbsdown ok_hand v crossed_fingers wave clap raised_hands pray muscle point_up point_down point_left
  point_right handshake heart orange_heart yellow_heart green_heart blue_heart purple_heart broken_heart sparkles
  star fire tada bulb pushpin paperclip lock key warning rocket white_check_mark x question exclamation
`
  .trim()
  .split(/\s+/);

/** The common set as the editor knows it (emoji the system cannot draw carry a fallback image). */
export function commonEmoji(all: readonly EmojiItem[]): EmojiItem[] {
  const byShortcode = new Map<string, EmojiItem>();
  for (const emoji of all) {
    for (const shortcode of [emoji.name, ...emoji.shortcodes]) if (!byShortcode.has(shortcode)) byShortcode.set(shortcode, emoji);
  }
  return COMMON_EMOJI_SHORTCODES.map((shortcode) => byShortcode.get(shortcode)).filter((emoji): emoji is EmojiItem => !!emoji);
}

/** Those whose name, a shortcode or a tag contains the query, lower-cased. */
export function searchEmoji(emoji: readonly EmojiItem[], query: string): EmojiItem[] {
  const needle = query.trim().toLowerCase();
  if (!needle) return [...emoji];
  return emoji.filter((item) => [item.name, ...item.shortcodes, ...item.tags].some((word) => word.toLowerCase().includes(needle)));
}
