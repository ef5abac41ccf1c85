// What ":" and "@" suggest: emoji by shortcode or tag, and the vault's own
// documents and workspace projects, which a mention links to.
import type { Editor } from '@tiptap/core';
import type { EmojiItem } from '@tiptap/extension-emoji';
import type { SuggestionOptions } from '@tiptap/suggestion';
import { suggestionRenderer } from './suggestionPopup';

export const SUGGESTION_LIMIT = 5;

/** Emoji whose shortcodes or tags start with the query, lower-cased. */
export function matchEmoji(emojis: readonly EmojiItem[], query: string): EmojiItem[] {
  const needle = query.toLowerCase();
  const matches = (words: readonly string[]) => words.some((word) => word.toLowerCase().startsWith(needle));
  const found: EmojiItem[] = [];
  for (const emoji of emojis) {
    if (matches(emoji.shortcodes) || matches(emoji.tags)) found.push(emoji);
    if (found.length === SUGGESTION_LIMIT) break;
  }
  return found;
}

function editorEmojis(editor: Editor): EmojiItem[] {
  return (editor.storage as unknown as { emoji?: { emojis?: EmojiItem[] } }).emoji?.emojis ?? [];
}

export function emojiSuggestion(): Partial<SuggestionOptions<EmojiItem>> {
  return {
    items: ({ query, editor }) => matchEmoji(editorEmojis(editor), query),
    render: suggestionRenderer<EmojiItem>('emoji'),
  };
}

export type MentionKind = 'doc' | 'project';

/** Something a mention can point at. Its node's id is `kind:id`. */
export interface MentionCandidate {
  kind: MentionKind;
  id: string;
  label: string;
}

export const mentionNodeId = (candidate: Pick<MentionCandidate, 'kind' | 'id'>) => `${candidate.kind}:${candidate.id}`;

/** Which document or project a mention node's id names; null for ids of other origins. */
export function parseMentionId(id: unknown): { kind: MentionKind; id: string } | null {
  const match = typeof id === 'string' ? /^(doc|project):(.+)$/.exec(id) : null;
  return match ? { kind: match[1] as MentionKind, id: match[2]! } : null;
}

/** Candidates whose label starts with the query first, then those that contain it; at most five. */
export function matchMentions(candidates: readonly MentionCandidate[], query: string): MentionCandidate[] {
  const needle = query.toLowerCase();
  const starting = candidates.filter((candidate) => candidate.label.toLowerCase().startsWith(needle));
  const containing = candidates.filter((candidate) => !starting.includes(candidate) && candidate.label.toLowerCase().includes(needle));
  return [...starting, ...containing].slice(0, SUGGESTION_LIMIT);
}

export function mentionSuggestion(candidates: () => readonly MentionCandidate[]): Partial<SuggestionOptions<MentionCandidate, { id: string; label: string }>> {
  return {
    items: ({ query }) => matchMentions(candidates(), query),
    render: () => {
      // The mention plugin's command expects the node's attributes, not the candidate.
      const base = suggestionRenderer<MentionCandidate>('mention')!();
      const adapt = <P extends { command: (attrs: { id: string; label: string }) => void }>(props: P) => ({
        ...props,
        command: (candidate: MentionCandidate) => props.command({ id: mentionNodeId(candidate), label: candidate.label }),
      });
      return {
        onStart: (props) => base.onStart?.(adapt(props) as never),
        onUpdate: (props) => base.onUpdate?.(adapt(props) as never),
        onExit: (props) => base.onExit?.(props as never),
        onKeyDown: (props) => base.onKeyDown?.(props) ?? false,
      };
    },
  };
}
