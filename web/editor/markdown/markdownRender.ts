import MarkdownIt, { type StateCore, type Token } from 'markdown-it';
import taskLists from 'markdown-it-task-lists';
import { isSafeImageSrc, isSafeLinkHref } from '../safeUrl';

/**
 * CommonMark with GFM tables and strikethrough, single newlines as line breaks, bare URLs as
 * links, and task-list items recognised (their "[ ]" marker removed). Raw HTML stays off, so
 * Markdown from outside cannot bring elements of its own.
 *
 * The task-list plugin is used without its "label after" mode: that mode copies the item's
 * source text into the output unescaped, which would let raw HTML back in.
 */
const renderer = new MarkdownIt({ html: false, breaks: true, linkify: true }).use(taskLists);

/**
 * Code blocks come out of Markdown with the newline that ends their last line; in the document
 * that newline would be an extra empty line, and it would grow by one on every export and import.
 */
renderer.core.ruler.push('code-final-newline', (state) => {
  for (const token of state.tokens) {
    if (token.type === 'fence' || token.type === 'code_block') token.content = token.content.replace(/\n$/, '');
  }
});

/**
 * A paragraph holding nothing but images is rendered without its <p>: images are blocks in the
 * document, and a <p> around one would leave an empty paragraph behind.
 */
renderer.core.ruler.push('image-paragraphs', (state) => {
  state.tokens.forEach((token, index) => {
    const inline = state.tokens[index + 1];
    const close = state.tokens[index + 2];
    if (token.type !== 'paragraph_open' || inline?.type !== 'inline' || close?.type !== 'paragraph_close') return;
    const parts = (inline.children ?? []).filter((child) => !(child.type === 'text' && child.content.trim() === ''));
    if (parts.some((child) => child.type === 'image') && parts.every((child) => /^(image|softbreak|hardbreak)$/.test(child.type))) {
      token.hidden = true;
      close.hidden = true;
    }
  });
});

function textToken(state: StateCore, content: string): Token {
  const token = new state.Token('text', '', 0);
  token.content = content;
  return token;
}

/** An address as written, with a data: payload cut short. */
function shownAddress(state: StateCore, address: string): string {
  const text = state.md.normalizeLinkText(address);
  return text.startsWith('data:') ? `${text.slice(0, text.indexOf(',') + 1)}…` : text;
}

/**
 * Links and images the document cannot hold (relative paths, other schemes) would vanish without
 * a trace when read through the schema. Their targets stay visible as text instead: an image as
 * its Markdown form, a link as its text followed by the target in parentheses.
 */
renderer.core.ruler.push('unreachable-targets', (state) => {
  for (const block of state.tokens) {
    if (block.type !== 'inline' || !block.children) continue;
    const kept: Token[] = [];
    // One entry per open link: the target to write after its text, or null for a link that stays.
    const openLinks: (string | null)[] = [];
    for (const token of block.children) {
      if (token.type === 'image' && !isSafeImageSrc(token.attrGet('src'))) {
        kept.push(textToken(state, `![${token.content}](${shownAddress(state, token.attrGet('src') ?? '')})`));
      } else if (token.type === 'link_open') {
        const href = token.attrGet('href') ?? '';
        const stays = isSafeLinkHref(href);
        openLinks.push(stays ? null : shownAddress(state, href));
        if (stays) kept.push(token);
      } else if (token.type === 'link_close') {
        const target = openLinks.pop();
        kept.push(target ? textToken(state, ` (${target})`) : token);
      } else {
        kept.push(token);
      }
    }
    block.children = kept;
  }
});

export function renderMarkdown(text: string): string {
  return renderer.render(text);
}
