// @vitest-environment happy-dom
// Export then import gives back the same document: text that looks like Markdown stays text,
// and marks come back on the same characters.
import type { JSONContent } from '@tiptap/core';
import { describe, expect, it } from 'vitest';
import { parseContentString, serializeContent } from '../contentString';
import { toMarkdown } from './markdownExport';
import { createImportStats, importMarkdown } from './markdownImport';

type Marks = NonNullable<JSONContent['marks']>;
const t = (text: string, ...marks: Marks): JSONContent => (marks.length ? { type: 'text', text, marks } : { type: 'text', text });
const p = (...content: JSONContent[]): JSONContent => ({ type: 'paragraph', content });
const br: JSONContent = { type: 'hardBreak' };
const bold = { type: 'bold' };
const italic = { type: 'italic' };
const strike = { type: 'strike' };
const code = { type: 'code' };
const link = (href: string) => ({ type: 'link', attrs: { href } });

/** The stored form of a document: what the editor would save. */
const stored = (...content: JSONContent[]) => serializeContent(parseContentString(JSON.stringify({ type: 'doc', content })).doc);

describe('Markdown round trip', () => {
  // Each case: the document, its Markdown, and, where it differs, the document that Markdown reads back as.
  it.each<[string, JSONContent[], string, JSONContent[]?]>([
    ['text that looks like an ordered list', [p(t('1. not a list'))], '1\\. not a list'],
    ['text that looks like a heading', [p(t('# not a heading'))], '\\# not a heading'],
    ['literal stars', [p(t('a *literal* star'))], 'a \\*literal\\* star'],
    ['a product written with stars', [p(t('2*3*4'))], '2\\*3\\*4'],
    ['bold ending in a blank before plain text', [p(t('bold ', bold), t('tail'))], '**bold** tail', [p(t('bold', bold), t(' tail'))]],
    ['italic with blanks on both sides', [p(t('a'), t(' mid ', italic), t('b'))], 'a *mid* b', [p(t('a '), t('mid', italic), t(' b'))]],
    ['struck text ending in a blank at the end of a line', [p(t('gone ', strike), br, t('next'))], '~~gone~~\nnext', [p(t('gone', strike), br, t('next'))]],
    ['italic inside a bold run', [p(t('a ', bold), t('b', bold, italic), t(' c', bold))], '**a *b* c**'],
    ['a link with a bold part', [p(t('see ', link('https://e.com/x')), t('this', link('https://e.com/x'), bold))], '[see **this**](https://e.com/x)'],
    ['a link whose address has parentheses', [p(t('doc', link('https://e.com/a_(1).md')))], '[doc](<https://e.com/a_(1).md>)'],
    ['bullets, quotes and rules as text', [p(t('- dash'), br, t('+ plus'), br, t('> quote'), br, t('---'), br, t('- - -'))], '\\- dash\n\\+ plus\n\\> quote\n\\---\n\\- - -'],
    ['a line that would underline the one above', [p(t('Title'), br, t('==='))], 'Title\n\\==='],
    ['link, image, code and strike syntax as text', [p(t('[not](a link) ![no](img.png) `not code` ~~not struck~~'))], '\\[not\\](a link) !\\[no\\](img.png) \\`not code\\` \\~\\~not struck\\~\\~'],
    ['underscores inside and around words', [p(t('snake_case and _under_ __dunder__'))], 'snake_case and \\_under\\_ \\_\\_dunder\\_\\_'],
    ['entities, backslashes and angle brackets as text', [p(t('&copy; a \\ b <b>x</b> &'))], '\\&copy; a \\\\ b \\<b>x\\</b> &'],
    ['a pipe table written as text', [p(t('a | b'), br, t('--- | ---'))], 'a \\| b\n--- \\| ---'],
    ['leading blanks that would make a code block', [p(t('    four spaces'))], 'four spaces', [p(t('four spaces'))]],
    ['a heading ending in hashes', [{ type: 'heading', attrs: { level: 2 }, content: [t('C #')] }], '## C \\#'],
    ['inline code holding backticks', [p(t('run '), t('`x`', code))], 'run `` `x` ``'],
    ['two bullet lists one after the other', [
      { type: 'bulletList', content: [{ type: 'listItem', content: [p(t('a'))] }] },
      { type: 'bulletList', content: [{ type: 'listItem', content: [p(t('b'))] }] },
      { type: 'bulletList', content: [{ type: 'listItem', content: [p(t('c'))] }] },
    ], '- a\n\n* b\n\n- c'],
    ['two numbered lists one after the other', [
      { type: 'orderedList', attrs: { start: 1 }, content: [{ type: 'listItem', content: [p(t('a'))] }] },
      { type: 'orderedList', attrs: { start: 1 }, content: [{ type: 'listItem', content: [p(t('b'))] }] },
    ], '1. a\n\n1) b'],
    ['a list item holding list-like text', [{ type: 'bulletList', content: [{ type: 'listItem', content: [p(t('1) first'))] }] }], '- 1\\) first'],
    ['a table cell holding bars and stars', [{ type: 'table', content: [
      { type: 'tableRow', content: [{ type: 'tableHeader', content: [p(t('a|b'))] }, { type: 'tableHeader', content: [p(t('*x*'))] }] },
      { type: 'tableRow', content: [{ type: 'tableCell', content: [p(t('c|d', code))] }, { type: 'tableCell', content: [p(t('e'))] }] },
    ] }], '| a\\|b | \\*x\\* |\n| --- | --- |\n| `c\\|d` | e |'],
  ])('%s', (_case, content, markdown, readsBack = content) => {
    expect(toMarkdown(stored(...content))).toBe(markdown);
    const reimported = importMarkdown(markdown, createImportStats());
    // The importer keeps the paragraph the editor adds after a trailing table; the source has none.
    expect(reimported.replace(/,\{"type":"paragraph","attrs":\{[^}]*\}\}\]\}$/, ']}')).toBe(stored(...readsBack));
  });
});
