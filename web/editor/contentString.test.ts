// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { parseContentString, serializeContent } from './contentString';

const P = '"attrs":{"textAlign":null,"indent":0,"nodeTextAlign":null,"nodeVerticalAlign":null,"backgroundColor":null,"lineHeight":null}';
const EMPTY_DOC = `{"type":"doc","attrs":{"vault":null},"content":[{"type":"paragraph",${P}}]}`;

describe('reading legacy content', () => {
  it('reads "" as one empty paragraph and saves it as that JSON document', () => {
    const read = parseContentString('');
    expect(read).toMatchObject({ format: 'html', fits: true });
    expect(serializeContent(read.doc)).toBe(EMPTY_DOC);
  });

  it.each(['42', 'null', 'true', '"quoted"'])('reads JSON that is not an object (%s) as text', (content) => {
    const read = parseContentString(content);
    expect(read.format).toBe('html');
    expect(read.doc.childCount).toBe(1);
    expect(read.doc.firstChild!.type.name).toBe('paragraph');
    expect(read.doc.textContent).toBe(content);
  });

  it('reads plain or Markdown text as one paragraph, line breaks collapsing to spaces', () => {
    const read = parseContentString('# Welcome\nto the vault');
    expect(read.doc.childCount).toBe(1);
    expect(read.doc.textContent).toBe('# Welcome to the vault');
  });

  it('reads HTML through the schema, keeping text of unknown elements', () => {
    const read = parseContentString('<h2>Title</h2><p>a <b>bold</b> <blink>word</blink></p><ul><li>item</li></ul>');
    expect(read.doc.toJSON().content.map((node: { type: string }) => node.type)).toEqual(['heading', 'paragraph', 'bulletList']);
    expect(read.doc.child(1).textContent).toBe('a bold word');
  });
});

describe('outside HTML never runs script', () => {
  it('drops scripts, event handlers and unsafe addresses from legacy HTML', () => {
    const html = [
      '<script>globalThis.pwned = 1</script>',
      '<img src="x" onerror="globalThis.pwned = 2">',
      '<img src="https://example.com/ok.png" onload="globalThis.pwned = 3">',
      '<p onclick="globalThis.pwned = 4">safe <a href="javascript:globalThis.pwned = 5">click</a>',
      ' <a href="https://example.com">web</a> <a href="data:text/html,<script>x</script>">data</a></p>',
      '<svg><script>globalThis.pwned = 6</script></svg><iframe src="javascript:1"></iframe>',
    ].join('');
    const { doc } = parseContentString(html);
    const json = JSON.stringify(doc.toJSON());
    expect(json).not.toMatch(/pwned|onerror|onclick|onload|javascript|data:text/);
    expect(doc.textContent).toBe('safe click web data');
    const hrefs: unknown[] = [];
    const images: unknown[] = [];
    doc.descendants((node) => {
      node.marks.forEach((mark) => hrefs.push(mark.attrs.href));
      if (node.type.name === 'image') images.push(node.attrs.src);
    });
    expect(hrefs).toEqual(['https://example.com']);
    expect(images).toEqual(['https://example.com/ok.png']);
  });
});

describe('the stored JSON form', () => {
  const canonical =
    '{"type":"doc","attrs":{"vault":{"salt":"s1","check":"c1"}},"content":[' +
    `{"type":"paragraph",${P.replace('"indent":0', '"indent":60')},"content":[` +
    '{"type":"text","marks":[{"type":"link","attrs":{"href":"https://example.com","target":"_blank","rel":"noopener noreferrer nofollow","class":null,"title":null}},{"type":"bold"}],"text":"link"},' +
    '{"type":"text","text":" and "},' +
    '{"type":"secretBlock","attrs":{"id":"b1","ciphertext":"ab","nonce":"cd","salt":null,"docId":"d1","width":240}}]},' +
    '{"type":"credentialBlock","attrs":{"id":"c1","data":{"z":1,"a":{"y":2,"b":3}},"salt":"legacy"}}]}';

  it('writes a stored document back byte for byte', () => {
    const read = parseContentString(canonical);
    expect(read).toMatchObject({ format: 'json', fits: true });
    expect(serializeContent(read.doc)).toBe(canonical);
  });

  it('writes keys in schema order and fills defaults whatever order they were read in', () => {
    const shuffled = JSON.stringify({
      content: [
        {
          content: [
            { text: 'Hi', type: 'text' },
            { type: 'text', text: '!', marks: [{ type: 'italic' }, { type: 'bold' }] },
          ],
          attrs: { level: 2 },
          type: 'heading',
        },
      ],
      type: 'doc',
    });
    const heading =
      '{"type":"heading","attrs":{"id":null,"data-toc-id":null,"textAlign":null,"indent":0,"nodeTextAlign":null,' +
      '"nodeVerticalAlign":null,"backgroundColor":null,"lineHeight":null,"level":2},' +
      '"content":[{"type":"text","text":"Hi"},{"type":"text","marks":[{"type":"bold"},{"type":"italic"}],"text":"!"}]}';
    const once = serializeContent(parseContentString(shuffled).doc);
    expect(once).toBe(`{"type":"doc","attrs":{"vault":null},"content":[${heading}]}`);
    expect(serializeContent(parseContentString(once).doc)).toBe(once);
  });
});

describe('documents that do not fit the schema', () => {
  const doc = (content: unknown[]) => JSON.stringify({ type: 'doc', content });
  const para = (text: string) => ({ type: 'paragraph', content: [{ type: 'text', text }] });

  it.each([
    ['an unknown node type', doc([para('kept'), { type: 'kanbanBoard', content: [para('lane')] }])],
    ['an unknown mark', doc([{ type: 'paragraph', content: [{ type: 'text', text: 'kept', marks: [{ type: 'sparkle' }] }] }])],
    ['an unknown attribute', doc([{ type: 'paragraph', attrs: { fancy: true }, content: [{ type: 'text', text: 'kept' }] }])],
    ['an attribute on a node type that has none', doc([para('kept'), { type: 'horizontalRule', attrs: { x: 1 } }])],
    ['an attribute on a text node', doc([{ type: 'paragraph', content: [{ type: 'text', text: 'kept', attrs: { x: 1 } }] }])],
    ['an unknown mark attribute', doc([{ type: 'paragraph', content: [{ type: 'text', text: 'kept', marks: [{ type: 'bold', attrs: { weight: 900 } }] }] }])],
    ['a list item directly in the document', doc([{ type: 'listItem', content: [para('kept')] }])],
    ['a heading inside a table cell', doc([{ type: 'table', content: [{ type: 'tableRow', content: [{ type: 'tableCell', content: [{ type: 'heading', content: [{ type: 'text', text: 'kept' }] }] }] }] }])],
    ['an empty text node', doc([{ type: 'paragraph', content: [{ type: 'text', text: 'kept' }, { type: 'text', text: '' }] }])],
    ['a root that is not a document', JSON.stringify(para('kept'))],
  ])('flags %s and keeps its text readable', (_case, content) => {
    const read = parseContentString(content);
    expect(read.format).toBe('json');
    expect(read.fits).toBe(false);
    expect(read.problem).toBeTruthy();
    expect(read.doc.textContent).toContain('kept');
  });

  it('reads empty attributes on a node type that has none as fitting', () => {
    expect(parseContentString(doc([para('a'), { type: 'horizontalRule', attrs: {} }])).fits).toBe(true);
  });

  it('flags a JSON array as not a document', () => {
    expect(parseContentString('[1,2]')).toMatchObject({ format: 'json', fits: false });
  });
});
