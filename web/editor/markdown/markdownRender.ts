import MarkdownIt from 'markdown-it';
import taskLists from 'markdown-it-task-lists';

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
 * A paragraph holding nothing but images is rendered without its <p>: images are blocks in the
 * document, and a <p> around one would leave an empty paragraph behind.
 */
/**
 * Code blocks come out of Markdown with the newline that ends their last line; in the document
 * that newline would be an extra empty line, and it would grow by one on every export and import.
 */
renderer.core.ruler.push('code-final-newline', (state) => {
  for (const token of state.tokens) {
    if (token.type === 'fence' || token.type === 'code_block') token.content = token.content.replace(/\n$/, '');
  }
});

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

export function renderMarkdown(text: string): string {
  return renderer.render(text);
}
