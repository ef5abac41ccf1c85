import { afterEach, describe, expect, it, vi } from 'vitest';
import { createDocumentSearch, highlightParts, matchLines, snippetOf, type SearchableDocument } from './documentSearch';

describe('matchLines and snippetOf', () => {
  it('finds every line holding the needle, numbered from 1, in any case', () => {
    const text = 'Intro\nfoo bar\nnothing\n  FOO at the start  \nlast Foo';
    expect(matchLines(text, 'foo')).toEqual([
      { line: 2, content: 'foo bar' },
      { line: 4, content: 'FOO at the start' },
      { line: 5, content: 'last Foo' },
    ]);
    expect(matchLines(text, 'absent')).toEqual([]);
  });

  it('cuts a long line 20 characters before and 60 after the match, marking what was cut', () => {
    const line = Array.from({ length: 300 }, (_, i) => String.fromCharCode(97 + (i % 23))).join('');
    const at150 = line.slice(0, 150) + 'XYZ' + line.slice(153);
    expect(snippetOf(at150, 'xyz')).toBe(`...${at150.slice(130, 213)}...`);
    const at5 = line.slice(0, 5) + 'XYZ' + line.slice(8);
    expect(snippetOf(at5, 'xyz')).toBe(`${at5.slice(0, 68)}...`);
    const atEnd = line.slice(0, 297) + 'XYZ';
    expect(snippetOf(atEnd, 'xyz')).toBe(`...${atEnd.slice(277)}`);
    expect(snippetOf(`  ${'short line'}  `, 'line')).toBe('short line');
  });
});

describe('highlightParts', () => {
  it.each([
    ['Foo food FOO', 'foo', [['Foo', true], [' ', false], ['foo', true], ['d ', false], ['FOO', true]]],
    ['sum a+b and A+B', 'a+b', [['sum ', false], ['a+b', true], [' and ', false], ['A+B', true]]],
    ['call (x) then (X)', '(x)', [['call ', false], ['(x)', true], [' then ', false], ['(X)', true]]],
    ['a.b axb', '.', [['a', false], ['.', true], ['b axb', false]]],
    ['<b>bold</b>', 'b>', [['<', false], ['b>', true], ['bold</', false], ['b>', true]]],
    ['nothing here', 'zzz', [['nothing here', false]]],
  ])('marks the literal occurrences in %j of %j', (snippet, query, parts) => {
    expect(highlightParts(snippet, query).map((part) => [part.text, part.match])).toEqual(parts);
  });
});

interface Doc extends SearchableDocument {
  body: string;
}

const doc = (id: string, body: string): Doc => ({ id, name: `${id}.md`, path: `Docs/${id}.md`, body });

describe('createDocumentSearch', () => {
  afterEach(() => vi.useRealTimers());

  it('runs once typing pauses for 300 ms, and empties the results for a blank query', async () => {
    vi.useFakeTimers();
    const texts = vi.fn(async (d: Doc) => d.body);
    const search = createDocumentSearch({ documents: () => [doc('a', 'alpha'), doc('b', 'beta')], text: texts });
    search.searchDocuments('a');
    search.searchDocuments('al');
    await vi.advanceTimersByTimeAsync(299);
    expect(texts).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(search.results.value.map((r) => r.file.id)).toEqual(['a']);
    expect(texts).toHaveBeenCalledTimes(2);

    texts.mockClear();
    search.searchDocuments('   ');
    await vi.advanceTimersByTimeAsync(300);
    expect(search.results.value).toEqual([]);
    expect(search.searching.value).toBe(false);
    expect(texts).not.toHaveBeenCalled();
  });

  it('shows only the latest search, however the earlier one finishes', async () => {
    const gates = new Map<string, () => void>();
    const docs = [doc('a', 'old query text'), doc('b', 'new query text')];
    const search = createDocumentSearch({
      documents: () => docs,
      // The first search's reads wait until released; the second's answer at once.
      text: (d) => (gates.size < 2 ? new Promise((done) => gates.set(d.id, () => done(d.body))) : Promise.resolve(d.body)),
    });
    const older = search.runSearch('old');
    await vi.waitFor(() => expect(gates.size).toBe(2));
    const newer = search.runSearch('new');
    await newer;
    for (const release of gates.values()) release();
    await older;
    expect(search.query.value).toBe('new');
    expect(search.results.value.map((r) => r.file.id)).toEqual(['b']);
    expect(search.searching.value).toBe(false);

    // A reset drops a search still under way.
    gates.clear();
    const dropped = search.runSearch('query');
    await vi.waitFor(() => expect(gates.size).toBe(2));
    search.reset();
    for (const release of gates.values()) release();
    await dropped;
    expect(search.results.value).toEqual([]);
  });

  it('keeps list order, counts every matching line, and leaves out a document that cannot be read', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const docs = [doc('a', 'x\nx'), doc('broken', 'x'), doc('c', 'none'), doc('d', 'x')];
    const search = createDocumentSearch({
      documents: () => docs,
      text: async (d) => {
        if (d.id === 'broken') throw new Error('cannot decrypt');
        // Later documents answer sooner: the order must still be the list's.
        await new Promise((done) => setTimeout(done, d.id === 'a' ? 20 : 0));
        return d.body;
      },
    });
    await search.runSearch('x');
    expect(search.results.value.map((r) => [r.file.id, r.matches.length])).toEqual([
      ['a', 2],
      ['d', 1],
    ]);
    expect(search.totalMatches.value).toBe(3);
    // Logged without the document's name.
    expect(error.mock.calls.map((call) => String(call[0]))).toContain('[Search] Error searching a document');
    expect(error.mock.calls.flat().some((detail) => String(detail).includes('broken.md'))).toBe(false);
  });
});
