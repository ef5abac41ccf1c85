// @vitest-environment happy-dom
import { Editor, type JSONContent } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { parseContentString, serializeContent } from '../contentString';
import { createEditorExtensions, editorSchema } from '../extensions';
import { htmlToDoc } from '../html';

const p = (text: string): JSONContent => ({ type: 'paragraph', content: [{ type: 'text', text }] });
const secret = (id: string) => ({ kind: 'password', id, label: '密码', encrypted: { algorithm: 'XChaCha20-Poly1305', nonce: 'aa', ciphertext: 'bb' }, security: { masked: true, copyable: true, revealTimeout: 30 }, pendingValue: '' });

/** Each block with every attribute set away from its default, marks in schema order. */
const BLOCKS: [string, JSONContent][] = [
  ['secretBlock', { type: 'paragraph', content: [{ type: 'secretBlock', attrs: { id: 's1', ciphertext: 'c0ffee', nonce: 'beef', salt: 'old', docId: 'd1', width: 240 } }] }],
  ['credentialBlock', { type: 'credentialBlock', attrs: { id: 'c1', data: { id: 'c1', type: 'credential', meta: { title: 'AWS', icon: '🟧', createdAt: 1, updatedAt: 2 }, fields: [{ id: 'f1', kind: 'text', label: 'Region', value: 'us-east-1' }], secrets: [secret('k1')] }, salt: 'old' } }],
  ['serviceBlock', { type: 'serviceBlock', attrs: { id: 'v1', data: { id: 'v1', type: 'service', meta: { name: 'DB', icon: '🗄️', category: 'database', createdAt: 1, updatedAt: 2 }, fields: [{ id: 'f1', kind: 'number', label: 'Port', value: '5432' }], secrets: [secret('k2')] }, salt: 'old', width: '320px' } }],
  ['aiProviderBlock', { type: 'aiProviderBlock', attrs: { id: 'a1', data: { id: 'a1', type: 'aiProvider', meta: { name: 'Mine', provider: 'custom', icon: '🤖', createdAt: 1, updatedAt: 2 }, config: { baseUrl: 'https://ai.example.com/v1', models: [{ id: 'm1', name: 'big', enabled: false }] }, secrets: { apiKey: { encrypted: { algorithm: 'XChaCha20-Poly1305', nonce: 'n', ciphertext: 'c' }, pendingValue: '' } } } } }],
  ['linkBlock', { type: 'linkBlock', attrs: { title: 'Docs "quoted" <b>', url: 'https://example.com/docs', description: 'The manual' } }],
  ['paper', { type: 'paper', attrs: { lines: [{ d: 'M 1 2 L 3 4', color: '#ff0000', size: 5 }, { d: 'M 0 0', color: 'blue', size: 1 }] } }],
  ['callout', { type: 'callout', attrs: { color: 'yellow' }, content: [p('inside'), { type: 'bulletList', content: [{ type: 'listItem', content: [p('item')] }] }] }],
  ['mathBlock', { type: 'mathBlock', attrs: { latex: '\\frac{a}{b} < c & d' } }],
  ['imageUpload', { type: 'imageUpload', attrs: { accept: 'image/png', limit: 3, maxSize: 5242880 } }],
  ['image', { type: 'image', attrs: { src: 'https://example.com/i.png', alt: 'Alt', title: 'Title', width: 320, height: 200, href: 'https://example.com', textAlign: 'right', rotation: 90 } }],
  ['table cells', { type: 'table', content: [{ type: 'tableRow', content: [
    { type: 'tableHeader', attrs: { colspan: 2, rowspan: 1, colwidth: [120, 80], backgroundColor: '#fff0ef', verticalAlign: 'bottom', textAlign: 'center', nodeTextAlign: 'right', nodeVerticalAlign: 'middle' }, content: [p('head')] },
  ] }, { type: 'tableRow', content: [
    { type: 'tableCell', attrs: { colspan: 1, rowspan: 1, colwidth: [120], backgroundColor: 'rgb(1, 2, 3)', verticalAlign: 'top', textAlign: 'justify' }, content: [p('a'), p('b')] },
    { type: 'tableCell', content: [p('c')] },
  ] }] }],
  ['formatted blocks', { type: 'heading', attrs: { level: 3, id: 'h-1', 'data-toc-id': 'h-1', textAlign: 'center', indent: 90, nodeTextAlign: 'left', nodeVerticalAlign: 'bottom', backgroundColor: '#eef3fb', lineHeight: '1.8' }, content: [{ type: 'text', text: 'styled', marks: [{ type: 'textStyle', attrs: { fontFamily: 'serif', fontSize: '18px', color: '#3d5f92' } }, { type: 'subscript' }, { type: 'highlight', attrs: { color: '#fff7df' } }] }] }],
  ['inline nodes', { type: 'paragraph', content: [{ type: 'text', text: 'hi ' }, { type: 'emoji', attrs: { name: 'smile' } }, { type: 'mention', attrs: { id: 'u1', label: 'Ann', mentionSuggestionChar: '@' } }] }],
];

const docOf = (block: JSONContent) => JSON.stringify({ type: 'doc', content: [block] });

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

describe.each(BLOCKS)('%s', (_name, block) => {
  it('keeps every attribute through the stored JSON', () => {
    const read = parseContentString(docOf(block));
    expect(read.fits).toBe(true);
    const saved = JSON.parse(serializeContent(read.doc)) as JSONContent;
    expect(saved.content![0]).toMatchObject(block);
    expect(serializeContent(parseContentString(serializeContent(read.doc)).doc)).toBe(serializeContent(read.doc));
  });

  it('keeps every attribute through its HTML form (copy and paste)', () => {
    const stored = serializeContent(parseContentString(docOf(block)).doc);
    editor = new Editor({ element: document.createElement('div'), extensions: createEditorExtensions(), content: JSON.parse(stored) });
    expect(serializeContent(editor.state.doc)).toBe(stored);
    expect(serializeContent(htmlToDoc(editor.getHTML(), editorSchema()))).toBe(stored);
  });
});

describe('HTML from outside', () => {
  const firstBlock = (html: string) => htmlToDoc(html, editorSchema()).firstChild!;

  it('clears a link card address that would run script', () => {
    const card = JSON.stringify({ title: 't', url: 'javascript:alert(1)', description: 'd' });
    expect(firstBlock(`<div data-link-block='${card}'></div>`).attrs).toEqual({ title: 't', url: '', description: 'd' });
  });

  it('drops image links that would run script and images with data: or unsafe sources', () => {
    const image = firstBlock('<div><a href="javascript:alert(1)"><img src="https://e.com/a.png"></a></div>');
    expect(image.attrs).toMatchObject({ src: 'https://e.com/a.png', href: null, textAlign: 'center' });
    const doc = htmlToDoc('<img src="data:image/png;base64,iVBORw0KGgo="><img src="javascript:alert(1)"><img src="file:///x.png">', editorSchema());
    doc.descendants((node) => expect(node.type.name).not.toBe('image'));
  });

  it('never renders an unsafe address stored in a document', () => {
    const stored = docOf({ type: 'paragraph', content: [{ type: 'text', text: 'x', marks: [{ type: 'link', attrs: { href: 'javascript:alert(1)' } }] }] });
    const withImage = docOf({ type: 'image', attrs: { src: 'javascript:alert(1)', href: 'vbscript:x' } });
    editor = new Editor({ element: document.createElement('div'), extensions: createEditorExtensions(), content: JSON.parse(stored) });
    expect(editor.getHTML()).not.toContain('javascript');
    editor.commands.setContent(JSON.parse(withImage));
    expect(editor.getHTML()).not.toMatch(/javascript|vbscript/);
  });

  it('ignores style values that would break out of their declaration', () => {
    const paragraph = firstBlock('<p data-background-color="red; position: fixed" data-line-height="2" data-indent="45">t</p>');
    expect(paragraph.attrs).toMatchObject({ backgroundColor: null, lineHeight: '2', indent: 0 });
  });
});

describe('custom blocks in the editor', () => {
  const mount = (content: JSONContent[]) => {
    editor = new Editor({ element: document.createElement('div'), extensions: createEditorExtensions(), content: { type: 'doc', content } });
    return editor;
  };

  const credential = BLOCKS.find(([name]) => name === 'credentialBlock')![1];
  const chip = { type: 'secretBlock', attrs: { id: 's1', ciphertext: 'c0ffee', nonce: 'beef' } };
  const selected = () => editor!.state.selection.toJSON() as { type: string; anchor: number };
  const backspace = () =>
    editor!.view.dom.dispatchEvent(new KeyboardEvent('keydown', { key: 'Backspace', keyCode: 8, bubbles: true, cancelable: true }));

  it.each<[string, JSONContent[], number, number]>([
    ['the start of a paragraph after a card', [credential, p('after')], 2, 0],
    ['an empty paragraph after a card', [credential, { type: 'paragraph' }], 2, 0],
    ['the start of a quote after a formula', [{ type: 'mathBlock', attrs: { latex: 'x' } }, { type: 'blockquote', content: [p('quoted')] }], 3, 0],
    ['just after a secret chip', [{ type: 'paragraph', content: [{ type: 'text', text: 'a' }, chip, { type: 'text', text: 'b' }] }], 3, 2],
  ])('Backspace at %s selects the block instead of deleting it; a second one deletes it', (_case, content, cursor, blockAt) => {
    mount(content);
    editor!.commands.setTextSelection(cursor);
    const before = editor!.getJSON();
    backspace();
    expect(editor!.getJSON()).toEqual(before);
    expect(selected()).toEqual({ type: 'node', anchor: blockAt });
    backspace();
    expect(JSON.stringify(editor!.getJSON())).not.toMatch(/credentialBlock|mathBlock|secretBlock/);
  });

  it('leaves Backspace alone inside text and after ordinary blocks', () => {
    mount([p('one'), p('two')]);
    editor!.commands.setTextSelection(6);
    backspace();
    expect(editor!.state.doc.textContent).toBe('onetwo');
  });
});
