// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { documentSearchText, isSecretBearingName } from './searchText';

const text = (value: string, marks?: unknown[]) => ({ type: 'text', text: value, ...(marks ? { marks } : {}) });
const paragraph = (...content: unknown[]) => ({ type: 'paragraph', attrs: { textAlign: null }, content });
const doc = (...content: unknown[]) => JSON.stringify({ type: 'doc', attrs: { vault: null }, content });

const SECRET = 'hunter2-plain-secret';

/** Every secret-bearing block as the editor stores it, each hiding SECRET somewhere in its attributes. */
const secretBlocks = [
  { type: 'secretBlock', attrs: { id: 's1', ciphertext: 'ab', nonce: 'cd', docId: 'd1', width: null, salt: null } },
  {
    type: 'credentialBlock',
    attrs: {
      id: 'c1',
      data: {
        type: 'credential',
        meta: { title: `AWS ${SECRET}` },
        fields: [{ id: 'f', kind: 'text', label: 'Region', value: SECRET }],
        secrets: [{ id: 'x', kind: 'token', label: 'Secret Access Key', encrypted: { nonce: '', ciphertext: '' }, pendingValue: SECRET }],
      },
      salt: null,
    },
  },
  {
    type: 'serviceBlock',
    attrs: {
      id: 'v1',
      data: { type: 'service', meta: { name: 'db' }, fields: [{ label: 'Host', value: SECRET }], secrets: [{ label: 'Password', pendingValue: SECRET }] },
      width: null,
      salt: null,
    },
  },
  { type: 'aiProviderBlock', attrs: { id: 'a1', data: { config: { baseUrl: SECRET }, secrets: { apiKey: { pendingValue: SECRET } } } } },
];

describe('documentSearchText', () => {
  it('gives the plain text of the blocks, one line each, never the JSON around it', () => {
    const content = doc(
      { type: 'heading', attrs: { level: 1, id: 'h', 'data-toc-id': 'h' }, content: [text('Deploy notes')] },
      paragraph(text('Run '), text('make deploy', [{ type: 'code' }]), text(' on the box')),
      paragraph(text('first'), { type: 'hardBreak' }, text('second')),
      { type: 'bulletList', content: [{ type: 'listItem', content: [paragraph(text('item one'))] }] },
      { type: 'codeBlock', attrs: { language: 'bash' }, content: [text('ssh host\nsudo reboot')] },
      {
        type: 'table',
        content: [{ type: 'tableRow', content: [{ type: 'tableCell', attrs: { colspan: 1 }, content: [paragraph(text('cell A'))] }] }],
      },
      { type: 'mathBlock', attrs: { latex: 'E = mc^2' } },
      { type: 'linkBlock', attrs: { title: 'Runbook', url: 'https://example.com/run', description: '' } },
      paragraph(text('ask '), { type: 'mention', attrs: { id: '1', label: 'alice', mentionSuggestionChar: '@' } }),
      paragraph(),
    );
    expect(documentSearchText(content).split('\n')).toEqual([
      'Deploy notes',
      'Run make deploy on the box',
      'first',
      'second',
      'item one',
      'ssh host',
      'sudo reboot',
      'cell A',
      'E = mc^2',
      'Runbook',
      'https://example.com/run',
      'ask @alice',
    ]);
    expect(documentSearchText(content)).not.toMatch(/"type"|textAlign|data-toc-id|language/);
  });

  it('leaves out every block that carries secrets, inline or not, whatever it holds', () => {
    const content = doc(
      paragraph(text('before '), secretBlocks[0], text(' after')),
      ...secretBlocks.slice(1),
      { type: 'callout', attrs: { color: 'blue' }, content: [secretBlocks[1], paragraph(text('inside callout'))] },
    );
    const searchable = documentSearchText(content);
    expect(searchable.split('\n')).toEqual(['before  after', 'inside callout']);
    for (const hidden of [SECRET, 'Secret Access Key', 'Password', 'Region', 'AWS']) expect(searchable).not.toContain(hidden);
  });

  it.each([
    ['secretBlock', true],
    ['credentialBlock', true],
    ['serviceBlock', true],
    ['aiProviderBlock', true],
    ['secret-block', true],
    ['ai-provider-block', true],
    ['passwordField', true],
    ['apiKeyCard', true],
    ['paragraph', false],
    ['codeBlock', false],
    ['linkBlock', false],
    ['mathBlock', false],
    ['tableCell', false],
    ['mention', false],
  ])('%s marks a secret-bearing block: %s', (name, secret) => {
    expect(isSecretBearingName(name)).toBe(secret);
  });

  it('reads legacy content as HTML: text by block, markup never, secret elements left out', () => {
    const html = [
      '<h2>Legacy <em>title</em></h2>',
      '<p>one<br>two &amp; three</p>',
      '<pre><code>line a\nline b</code></pre>',
      `<p>chip <secret-block ciphertext="x">${SECRET}</secret-block> end</p>`,
      `<div data-credential-block='{"secrets":[{"pendingValue":"${SECRET}"}]}'>${SECRET}</div>`,
      `<div data-type="service-block" data-service-block="{}">Host ${SECRET}</div>`,
      `<div data-type="ai-provider-block">${SECRET}</div>`,
      '<script>alert(1)</script><style>p{}</style>',
      '<ul><li>last <b>item</b></li></ul>',
    ].join('\n');
    const searchable = documentSearchText(html);
    expect(searchable.split('\n')).toEqual(['Legacy title', 'one', 'two & three', 'line a', 'line b', 'chip  end', 'last item']);
    expect(searchable).not.toContain(SECRET);
  });

  it('gives nothing for empty content and plain text for text that is not a document', () => {
    expect(documentSearchText('')).toBe('');
    expect(documentSearchText('just words')).toBe('just words');
    expect(documentSearchText('{"not":"a doc"}')).toBe('');
  });
});
