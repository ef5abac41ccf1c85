// @vitest-environment happy-dom
// What copy for WeChat puts on the clipboard from a document holding custom blocks.
import { describe, expect, it } from 'vitest';
import { wechatClipboardContent } from './copyForWechat';

const sealed = { algorithm: 'XChaCha20-Poly1305', nonce: 'n0nce-sealed', ciphertext: 'c1pher-sealed' };
const document = {
  type: 'doc',
  content: [
    {
      type: 'paragraph',
      content: [
        { type: 'text', text: 'Deploy ', marks: [{ type: 'textStyle', attrs: { color: 'rgb(224, 62, 62)' } }] },
        { type: 'secretBlock', attrs: { id: 's1', ciphertext: 'c1pher-chip', nonce: 'n0nce-chip', docId: 'd1' } },
        { type: 'text', text: ' today' },
      ],
    },
    { type: 'credentialBlock', attrs: { id: 'c1', data: { meta: { title: 'AWS' }, fields: [{ label: 'Region', value: 'region-plain' }], secrets: [{ encrypted: sealed }] } } },
    { type: 'serviceBlock', attrs: { id: 'v1', data: { meta: { name: 'DB' }, fields: [{ label: 'Host', value: 'db-host-plain' }], secrets: [{ encrypted: sealed }] } } },
    { type: 'aiProviderBlock', attrs: { id: 'a1', data: { meta: { name: 'AI' }, config: { baseUrl: 'https://ai.internal.example/v1' }, secrets: { apiKey: { encrypted: sealed } } } } },
    { type: 'linkBlock', attrs: { title: 'Runbook', url: 'https://example.com/runbook', description: '' } },
    { type: 'linkBlock', attrs: { title: 'Local only', url: '', description: '' } },
    { type: 'mathBlock', attrs: { latex: 'x^2' } },
    { type: 'heading', attrs: { level: 2, id: 'toc-1', 'data-toc-id': 'toc-1' }, content: [{ type: 'text', text: 'Next' }] },
  ],
};

describe('copy for WeChat', () => {
  it('leaves out secret-bearing blocks and every data attribute, and keeps what a reader sees', () => {
    const { html, text } = wechatClipboardContent(document);
    expect(html).not.toMatch(/c1pher|n0nce|region-plain|db-host-plain|ai\.internal|data-|secret-block|math-block/);
    expect(html).toContain('Deploy');
    expect(html).toContain('rgb(224, 62, 62)');
    expect(html).toMatch(/<p style="[^"]*"><a href="https:\/\/example.com\/runbook" style="[^"]*">Runbook<\/a><\/p>/);
    expect(html).toMatch(/<p style="[^"]*">Local only<\/p>/);
    expect(html).toMatch(/<h2[^>]*>Next<\/h2>/);
    expect(text).not.toMatch(/c1pher|n0nce|region-plain|db-host-plain/);
  });
});
