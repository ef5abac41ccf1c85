import type { JSONContent } from '@tiptap/core';
import { describe, expect, it } from 'vitest';
import { docToMarkdown, toMarkdown } from './markdownExport';

const text = (value: string, ...marks: JSONContent['marks'] & object) =>
  marks.length ? { type: 'text', text: value, marks } : { type: 'text', text: value };
const p = (...content: JSONContent[]): JSONContent => ({ type: 'paragraph', content });
const item = (...content: JSONContent[]): JSONContent => ({ type: 'listItem', content });
const doc = (...content: JSONContent[]): JSONContent => ({ type: 'doc', content });
const cell = (...content: JSONContent[]): JSONContent => ({ type: 'tableCell', content });
const row = (...content: JSONContent[]): JSONContent => ({ type: 'tableRow', content });

describe('docToMarkdown', () => {
  it.each<[string, JSONContent, string]>([
    ['bold and italic on one run', doc(p(text('x', { type: 'bold' }, { type: 'italic' }))), '***x***'],
    ['strike, code and a link', doc(p(text('s', { type: 'strike' }), text(' '), text('c', { type: 'code' }), text(' '), text('l', { type: 'link', attrs: { href: 'https://e.com' } }))), '~~s~~ `c` [l](https://e.com)'],
    ['a link without an address', doc(p(text('l', { type: 'link', attrs: { href: null } }))), '[l]()'],
    ['inline code holding a backtick', doc(p(text('a`b', { type: 'code' }))), '``a`b``'],
    ['marks without a Markdown form', doc(p(text('u', { type: 'underline' }, { type: 'textStyle', attrs: { color: 'red' } }, { type: 'highlight' }, { type: 'subscript' }))), 'u'],
    ['a heading without level, and one of level 3', doc({ type: 'heading', content: [text('One')] }, { type: 'heading', attrs: { level: 3 }, content: [text('Three')] }), '# One\n\n### Three'],
    ['a line break in a paragraph and in a heading', doc(p(text('a'), { type: 'hardBreak' }, text('b')), { type: 'heading', attrs: { level: 2 }, content: [text('c'), { type: 'hardBreak' }, text('d')] }), 'a\nb\n\n## c d'],
    ['an ordered list starting at 5', doc({ type: 'orderedList', attrs: { start: 5 }, content: [item(p(text('a'))), item(p(text('b')))] }), '1. a\n2. b'],
    ['a nested bullet list', doc({ type: 'bulletList', content: [item(p(text('a')), { type: 'bulletList', content: [item(p(text('b')))] }), item(p(text('c')))] }), '- a\n   \n   - b\n- c'],
    ['a task list', doc({ type: 'taskList', content: [{ type: 'taskItem', attrs: { checked: true }, content: [p(text('done'))] }, { type: 'taskItem', attrs: { checked: false }, content: [p(text('open'))] }] }), '- [x] done\n- [ ] open'],
    ['a quote of two paragraphs', doc({ type: 'blockquote', content: [p(text('a')), p(text('b'))] }), '> a\n> \n> b'],
    ['a callout of two paragraphs', doc({ type: 'callout', attrs: { color: 'red' }, content: [p(text('first')), p(text('second'))] }), '> 💡 first\n\nsecond'],
    ['a code block with and without language', doc({ type: 'codeBlock', attrs: { language: 'js' }, content: [text('x = 1')] }, { type: 'codeBlock', attrs: { language: null } }), '```js\nx = 1\n```\n\n```\n\n```'],
    ['a code block holding a fence', doc({ type: 'codeBlock', content: [text('```\ninner\n```')] }), '````\n```\ninner\n```\n````'],
    ['a rule', doc(p(text('a')), { type: 'horizontalRule' }, p(text('b'))), 'a\n\n---\n\nb'],
    ['images with and without title', doc({ type: 'image', attrs: { src: 'https://e.com/a.png', alt: 'A', title: 'T' } }, { type: 'image', attrs: { src: null, alt: null, title: null } }), '![A](https://e.com/a.png "T")\n\n![]()'],
    ['custom blocks and inline atoms', doc({ type: 'mathBlock', attrs: { latex: 'x' } }, { type: 'credentialBlock', attrs: { data: {} } }, p(text('a'), { type: 'secretBlock', attrs: { id: '1' } }, { type: 'emoji', attrs: { name: 'smile' } }, text('b'))), '\n\n\n\nab'],
  ])('writes %s', (_name, input, expected) => {
    expect(docToMarkdown(input)).toBe(expected);
  });

  it('writes a table with its first row as header and escaped bars', () => {
    const table = doc({
      type: 'table',
      content: [
        row({ type: 'tableHeader', content: [p(text('Name'))] }, { type: 'tableHeader', content: [p(text('Value'))] }),
        row(cell(p(text('a|b'))), cell(p(text('one')), p(text('two')))),
        row(cell(p(text('x'), { type: 'hardBreak' }, text('y'))), cell(p())),
      ],
    });
    expect(docToMarkdown(table)).toBe('| Name | Value |\n| --- | --- |\n| a\\|b | onetwo |\n| x y |  |');
    expect(docToMarkdown(doc({ type: 'table', content: [] }))).toBe('');
  });

  it('numbers from 10 on indent nested lines by the marker width', () => {
    const items = Array.from({ length: 10 }, (_, index) => item(p(text(`i${index + 1}`))));
    items[9] = item(p(text('i10')), p(text('more')));
    expect(docToMarkdown(doc({ type: 'orderedList', content: items })).split('\n').slice(-3)).toEqual([
      '10. i10',
      '    ',
      '    more',
    ]);
  });
});

describe('toMarkdown', () => {
  it.each(['<p>legacy</p>', 'plain # text', '', '42', 'null'])('returns legacy content %j untouched', (content) => {
    expect(toMarkdown(content)).toBe(content);
  });

  it('gives the empty string for a document without content', () => {
    expect(toMarkdown('{"type":"doc"}')).toBe('');
  });

  it('converts a stored document', () => {
    expect(toMarkdown(JSON.stringify(doc(p(text('hi', { type: 'bold' })))))).toBe('**hi**');
  });
});
