// @vitest-environment happy-dom
// zarel-vault reads vaults without the app, so it carries its own copy of
// three of the app's rules: the Markdown export, the replay of the journal's
// tree changes and which workspace fields hold secrets. Each is checked here
// against the app's own code, on seeded random input (replay a failure with
// ZAREL_INTEROP_SEED=<seed>) and on every template the app has.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import golden from '../editor/fixtures/golden.md?raw';
import { toMarkdown } from '../editor/markdown/markdownExport';
import { createImportStats, importMarkdown } from '../editor/markdown/markdownImport';
import { TEMPLATE_SPECS } from '../workspace/templates/builtinTemplates';
import { isSensitiveFieldKey } from '../workspace/model/sensitiveFields';
import { providerGroups } from '../workspace/templates/templateCatalogue';
import { seededRandom } from '../runtime/testing/seededRandom';
import type { TreeNode } from './layout/manifest';
import { applyNodeChanges, type NodeChanges } from './repository/manifestChanges';

// The DOM environment serves modules from an http address: the program is found from this file's folder.
const NATIVE = join(import.meta.dirname, '../../build/host/tests/vault_format_interop');
const built = existsSync(NATIVE);
const SEED = Number(process.env.ZAREL_INTEROP_SEED || Math.floor(Math.random() * 1_000_000_000));

type Answer = Record<string, unknown> & { error?: string };

function native(requests: object[]): Answer[] {
  const child = spawnSync(NATIVE, { input: JSON.stringify(requests), encoding: 'utf8', maxBuffer: 256 * 1024 * 1024 });
  if (child.status !== 0) throw new Error(`vault_format_interop failed: ${child.stderr}`);
  return JSON.parse(child.stdout) as Answer[];
}

function random(seed: number) {
  const next = seededRandom(seed);
  const pick = <T,>(items: readonly T[]): T => items[next(items.length)]!;
  return { next, pick, chance: (percent: number) => next(100) < percent };
}

type Random = ReturnType<typeof random>;
type Json = Record<string, unknown>;

// Pieces that the escaping rules treat specially, next to ordinary letters of several scripts.
const PIECES = ['a', 'Zed', '42', ' ', '  ', '\t', '_', '__', '*', '**', '`', '``', '~', '~~', '[', ']', '(', ')', '<', '>', '|', '#', '##', '-', '+', '=', '.', '1.', '2)', '&', '&amp;', '&#39;', '&x', '\\', '!', '\u00a0', '\u3000', 'é', '中文', '😀', 'snake_case', '_x_', '> ', '# ', '- ', '---', '===', '10.', ' # '];
const HREFS = ['https://e.com/a', 'https://e.com/a_(1).md', 'a b', '<x>', '', 'mailto:x@e.com'];

function someText(r: Random): string {
  let text = '';
  for (let i = 1 + r.next(5); i > 0; i--) text += r.pick(PIECES);
  return text;
}

function marks(r: Random): Json[] | undefined {
  if (r.chance(40)) return undefined;
  const all: Json[] = [{ type: 'bold' }, { type: 'italic' }, { type: 'strike' }, { type: 'code' }, { type: 'link', attrs: { href: r.pick(HREFS) } }, { type: 'underline' }, { type: 'highlight', attrs: { color: null } }];
  return all.filter(() => r.chance(30));
}

function inline(r: Random): Json[] {
  const nodes: Json[] = [];
  for (let i = r.next(6); i > 0; i--) {
    const kind = r.next(10);
    if (kind < 7) {
      const node: Json = { type: 'text', text: someText(r) };
      const chosen = marks(r);
      if (chosen?.length) node.marks = chosen;
      nodes.push(node);
    } else if (kind === 7) nodes.push({ type: 'hardBreak' });
    else if (kind === 8) nodes.push({ type: 'emoji', attrs: { name: 'smile' } });
    else nodes.push({ type: 'secretBlock', attrs: { id: 'b', ciphertext: 'aa', nonce: 'bb', salt: null, docId: null, width: null } });
  }
  return nodes;
}

function paragraph(r: Random): Json {
  const content = inline(r);
  return content.length ? { type: 'paragraph', content } : { type: 'paragraph' };
}

function list(r: Random, depth: number, type: string): Json {
  const item = type === 'taskList' ? 'taskItem' : 'listItem';
  const items: Json[] = [];
  for (let i = 1 + r.next(3); i > 0; i--) {
    const content = [paragraph(r), ...(depth < 3 && r.chance(30) ? [block(r, depth + 1)] : [])];
    items.push({ type: item, attrs: item === 'taskItem' ? { checked: r.chance(50) } : { lineHeight: null }, content });
  }
  return { type, content: items };
}

function block(r: Random, depth: number): Json {
  switch (r.next(12)) {
    case 0:
      return { type: 'heading', attrs: { level: r.pick([1, 2, 3, 6, 7, '2', null, 2.5]) }, content: inline(r) };
    case 1:
      return list(r, depth, 'bulletList');
    case 2:
      return list(r, depth, r.chance(50) ? 'orderedList' : 'taskList');
    case 3:
      return depth < 3 ? { type: 'blockquote', content: [block(r, depth + 1), paragraph(r)] } : paragraph(r);
    case 4:
      return { type: 'codeBlock', attrs: { language: r.pick(['sh', null, 'c++']) }, content: [{ type: 'text', text: someText(r) + '\n' + r.pick(['```', '`', 'x']) }] };
    case 5:
      return { type: 'horizontalRule' };
    case 6:
      return { type: 'image', attrs: { src: r.pick(HREFS), alt: r.pick([null, 'A "b"', someText(r)]), title: r.pick([null, '', 't "q" \\']) } };
    case 7: {
      const row = (cell: string) => ({ type: 'tableRow', content: [1, 2].map(() => ({ type: cell, content: r.chance(20) ? [paragraph(r), paragraph(r)] : [paragraph(r)] })) });
      return { type: 'table', content: [row('tableHeader'), row('tableCell'), row('tableCell')] };
    }
    case 8:
      return depth < 3 ? { type: 'callout', attrs: { color: 'blue' }, content: [paragraph(r), paragraph(r)] } : paragraph(r);
    case 9:
      return { type: r.pick(['mathBlock', 'credentialBlock', 'unknownThing']), attrs: { latex: 'x' } };
    default:
      return paragraph(r);
  }
}

function randomDocument(r: Random): string {
  const content: Json[] = [];
  for (let i = r.next(6); i > 0; i--) content.push(block(r, 0));
  return JSON.stringify({ type: 'doc', content });
}

describe.skipIf(!built)('zarel-vault agrees with the app', () => {
  it(`writes the same Markdown as the app's export (seed ${SEED})`, () => {
    const r = random(SEED);
    const contents = [
      importMarkdown(golden, createImportStats()),
      '',
      'legacy <b>HTML</b>',
      '42',
      'null',
      '[]',
      '{"type":"doc"}',
      ...Array.from({ length: 600 }, () => randomDocument(r)),
    ];
    const answers = native(contents.map((content) => ({ op: 'markdown', content })));
    contents.forEach((content, i) => {
      expect(answers[i], `document ${i} of seed ${SEED}: ${content}`).toEqual({ markdown: toMarkdown(content) });
    });
  });

  it(`replays the journal's tree changes as the app does (seed ${SEED})`, () => {
    const r = random(SEED);
    const ids = 'abcdefghijkl'.split('');
    const node = (id: string, name = id): TreeNode => ({ id, name, type: 'file', path: name, createdAt: '', updatedAt: '' });
    const cases = Array.from({ length: 500 }, () => {
      const nodes = ids.filter(() => r.chance(70)).sort(() => r.next(3) - 1).map((id) => node(id));
      if (r.chance(10) && nodes.length) nodes.push(node(nodes[0]!.id, 'again'));
      const changes: NodeChanges = {
        removed: ids.filter(() => r.chance(15)),
        placed: Array.from({ length: r.next(5) }, () => ({ node: node(r.pick(ids), `moved-${r.next(9)}`), after: r.pick([null, 'zz', ...ids]) })),
      };
      return { nodes, changes };
    });
    const answers = native(cases.map((c) => ({ op: 'applyNodeChanges', ...c })));
    cases.forEach((c, i) => {
      expect(answers[i], `case ${i} of seed ${SEED}: ${JSON.stringify(c)}`).toEqual({ nodes: applyNodeChanges(c.nodes, c.changes) });
    });
  });

  it(`tells secret keys as the app does (seed ${SEED})`, () => {
    const r = random(SEED);
    const words = ['key', 'Key', 'KEY', 'id', 'Id', 'sk', 'pk', 'dsn', 'auth', 'Auth', 'cookie', 'pass', 'word', 'token', 'salt', 'private', 'api', 'host', 'type', 'mode', 'x', '2', '9', 'v2', 'V3', 'old', 'Test', 'B64', 'path', '密码', '令牌', '名称'];
    const separators = ['', '', '_', '-', '.', ' ', '/'];
    const keys = [
      ...TEMPLATE_SPECS.flatMap((template) => template.fields.map((field) => field.key)),
      ...providerGroups().flatMap((group) => group.providers.flatMap((provider) => provider.fields.map((field) => field.key))),
      'REDIS_PASSWORD', 'STRIPE_SK', 'sessionSalt', 'APP_KEY', 'accessKeyId', 'authType', 'SENTRY_DSN', 'password2', 'apiKey3', 'oauth', '',
      'API_KEY_2', 'MASTER_KEY_V2', 'STRIPE_SK_TEST', 'HMAC_KEY_B64', 'appKeyOld', 'SSL_KEY_PATH', 'KEY_1', 'v2',
      ...Array.from({ length: 400 }, () => Array.from({ length: 1 + r.next(3) }, () => r.pick(words)).join(r.pick(separators))),
    ];
    const answers = native(keys.map((key) => ({ op: 'sensitiveKey', key })));
    keys.forEach((key, i) => expect(answers[i], `${JSON.stringify(key)} (seed ${SEED})`).toEqual({ secret: isSensitiveFieldKey(key) }));
  });

  it('withholds every field the templates mark secret, and every password field of a provider', () => {
    const fields = TEMPLATE_SPECS.flatMap((template) =>
      template.fields.map((field) => ({ templateId: template.id, key: field.key, secret: field.secret === true })),
    );
    const providerSecrets = providerGroups().flatMap((group) =>
      group.providers.flatMap((provider) => provider.fields.filter((field) => field.type === 'password').map((field) => field.key)),
    );
    const answers = native([
      ...fields.map(({ templateId, key }) => ({ op: 'secretField', templateId, key, inMetadata: false })),
      ...providerSecrets.map((key) => ({ op: 'secretField', templateId: 'payment', key, inMetadata: true })),
    ]);
    fields.forEach((field, i) => expect(answers[i], `${field.templateId}: ${field.key}`).toEqual({ secret: field.secret }));
    providerSecrets.forEach((key, i) => expect(answers[fields.length + i], key).toEqual({ secret: true }));
  });
});
