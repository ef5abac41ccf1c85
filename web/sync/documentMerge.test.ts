import { describe, expect, it } from 'vitest';
import { parseContentString, serializeContent } from '../editor/contentString';
import { editorSchema } from '../editor/extensions';
import { mergeDocumentContent } from './documentMerge';

type Node = { type: string; attrs?: Record<string, unknown>; content?: Node[]; text?: string };

const p = (text: string): Node => ({ type: 'paragraph', content: [{ type: 'text', text }] });
const h = (level: number, text: string): Node => ({ type: 'heading', attrs: { level }, content: [{ type: 'text', text }] });
const quote = (...blocks: Node[]): Node => ({ type: 'blockquote', content: blocks });
const li = (text: string): Node => ({ type: 'listItem', content: [p(text)] });
const list = (...items: Node[]): Node => ({ type: 'bulletList', content: items });
const row = (...cells: string[]): Node => ({ type: 'tableRow', content: cells.map((cell) => ({ type: 'tableCell', content: [p(cell)] })) });
const table = (...rows: Node[]): Node => ({ type: 'table', content: rows });
const doc = (...blocks: Node[]) => JSON.stringify({ type: 'doc', content: blocks });
/** The document as the editor writes it: every attribute given. */
const stored = (text: string) => serializeContent(parseContentString(text, editorSchema()).doc);
/** The heading with the anchors the editor gives it on the first edit of a document that had none. */
const anchored = (heading: Node, anchor: string): Node => ({ ...heading, attrs: { ...heading.attrs, id: anchor, 'data-toc-id': anchor } });

/** The text of every text node, block by block: what the merged document says. */
function texts(stored: string): string[] {
  const out: string[] = [];
  const walk = (node: Node) => {
    if (node.type === 'text') out.push(node.text!);
    for (const child of node.content ?? []) walk(child);
  };
  walk(JSON.parse(stored) as Node);
  return out;
}

describe('mergeDocumentContent: edits of different blocks merge', () => {
  it.each([
    {
      name: 'first paragraph on one side, third on the other',
      base: doc(p('one'), p('two'), p('three')),
      local: doc(p('ONE'), p('two'), p('three')),
      remote: doc(p('one'), p('two'), p('THREE')),
      merged: ['ONE', 'two', 'THREE'],
    },
    {
      name: 'different paragraphs under a heading each side anchored on its first edit',
      base: doc(h(1, 'title'), p('one'), p('two')),
      local: doc(anchored(h(1, 'title'), 'anchor-here'), p('ONE'), p('two')),
      remote: doc(anchored(h(1, 'title'), 'anchor-there'), p('one'), p('TWO')),
      merged: ['title', 'ONE', 'TWO'],
    },
    {
      name: 'different paragraphs of a document stored without attributes (a sample, an import), each side as its editor wrote it',
      base: doc(h(1, 'title'), p('one'), quote(p('keep it safe'))),
      local: stored(doc(anchored(h(1, 'title'), 'anchor-here'), p('ONE'), quote(p('keep it safe')), { type: 'paragraph' })),
      remote: stored(doc(anchored(h(1, 'title'), 'anchor-there'), p('one'), quote(p('keep it safe')), p('typed at the end'))),
      merged: ['title', 'ONE', 'keep it safe', 'typed at the end'],
    },
    {
      name: 'a heading changed on one side and only anchored on the other',
      base: doc(h(1, 'title'), p('one')),
      local: doc(anchored(h(1, 'title'), 'anchor-here'), p('one')),
      remote: doc(anchored(h(1, 'Title'), 'anchor-there'), p('one')),
      merged: ['Title', 'one'],
    },
    {
      name: 'neighbouring blocks',
      base: doc(h(1, 'title'), p('body')),
      local: doc(h(1, 'Title'), p('body')),
      remote: doc(h(1, 'title'), p('Body')),
      merged: ['Title', 'Body'],
    },
    {
      name: 'different items of one list',
      base: doc(p('intro'), list(li('a'), li('b'), li('c'))),
      local: doc(p('intro'), list(li('A'), li('b'), li('c'))),
      remote: doc(p('intro'), list(li('a'), li('b'), li('C'))),
      merged: ['intro', 'A', 'b', 'C'],
    },
    {
      name: 'an item added to a list on one side, another item changed on the other',
      base: doc(list(li('a'), li('b'))),
      local: doc(list(li('a'), li('b'), li('new'))),
      remote: doc(list(li('A'), li('b'))),
      merged: ['A', 'b', 'new'],
    },
    {
      name: 'different rows of one table',
      base: doc(table(row('h1', 'h2'), row('1', '2'), row('3', '4'))),
      local: doc(table(row('h1', 'h2'), row('one', '2'), row('3', '4'))),
      remote: doc(table(row('h1', 'h2'), row('1', '2'), row('3', 'four'))),
      merged: ['h1', 'h2', 'one', '2', '3', 'four'],
    },
    {
      name: 'a block deleted on one side, another edited on the other',
      base: doc(p('keep'), p('drop'), p('edit')),
      local: doc(p('keep'), p('edit')),
      remote: doc(p('keep'), p('drop'), p('edited')),
      merged: ['keep', 'edited'],
    },
    {
      name: 'the same change on both sides',
      base: doc(p('a'), p('b')),
      local: doc(p('a'), p('B'), p('c')),
      remote: doc(p('a'), p('B'), p('c')),
      merged: ['a', 'B', 'c'],
    },
  ])('$name', ({ base, local, remote, merged }) => {
    const result = mergeDocumentContent(base, local, remote);
    expect(result.conflict).toBe(false);
    expect(texts(result.merged)).toEqual(merged);
  });

  it('gives the stored form: compact JSON that reads back to the same string', () => {
    const result = mergeDocumentContent(doc(p('a'), p('b')), doc(p('A'), p('b')), doc(p('a'), p('B')));
    const read = parseContentString(result.merged, editorSchema());
    expect(read.fits).toBe(true);
    expect(serializeContent(read.doc)).toBe(result.merged);
  });

  it('a new document filled on one side only takes that side', () => {
    expect(mergeDocumentContent('', '', doc(p('x')))).toEqual({ merged: doc(p('x')), conflict: false });
  });
});

describe('mergeDocumentContent: conflicts', () => {
  it.each([
    {
      name: 'the same paragraph changed differently',
      base: doc(p('one'), p('two')),
      local: doc(p('one'), p('mine')),
      remote: doc(p('one'), p('theirs')),
    },
    {
      name: 'the same list item changed differently',
      base: doc(list(li('a'), li('b'))),
      local: doc(list(li('a'), li('mine'))),
      remote: doc(list(li('a'), li('theirs'))),
    },
    {
      name: 'the same table row changed in different cells',
      base: doc(table(row('1', '2'))),
      local: doc(table(row('one', '2'))),
      remote: doc(table(row('1', 'two'))),
    },
    {
      name: 'a block edited on one side and deleted on the other',
      base: doc(p('a'), p('b'), p('c')),
      local: doc(p('a'), p('B'), p('c')),
      remote: doc(p('a'), p('c')),
    },
    {
      name: 'different blocks appended at the same place',
      base: doc(p('a')),
      local: doc(p('a'), p('mine')),
      remote: doc(p('a'), p('theirs')),
    },
    {
      // Each side deletes the other list item: a list with no item is no document.
      name: 'a merge whose result the schema refuses',
      base: doc(list(li('a'), li('b'))),
      local: doc(list(li('b'))),
      remote: doc(list(li('a'))),
    },
    {
      name: 'one side stored as legacy text',
      base: '<p>old</p>',
      local: doc(p('new')),
      remote: '<p>old</p><p>more</p>',
    },
  ])('$name', ({ base, local, remote }) => {
    expect(mergeDocumentContent(base, local, remote)).toEqual({ merged: local, conflict: true });
  });
});

describe('mergeDocumentContent: plain text', () => {
  it('merges by lines', () => {
    expect(mergeDocumentContent('a\nb\nc\n', 'A\nb\nc\n', 'a\nb\nC\n')).toEqual({ merged: 'A\nb\nC\n', conflict: false });
  });

  it('the same line changed on both is a conflict', () => {
    expect(mergeDocumentContent('a\n', 'b\n', 'c\n')).toEqual({ merged: 'b\n', conflict: true });
  });
});
