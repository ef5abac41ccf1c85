// Prints the custom blocks' figures in the real desktop app, on a document
// of 200 highlighted code blocks and 100 sealed secret chips (and, for scale,
// one of the same text as plain paragraphs): opening it, and the latency from
// a keystroke to the painted frame that shows it, typing in a paragraph, in a
// code block and in a revealed secret chip. Times are taken inside the page
// with performance.now(); the keystrokes come through the DevTools input
// domain as the keyboard's would.
import { rmSync } from 'node:fs';
import { dirname } from 'node:path';
import { type DesktopApp, VirtualDisplay } from '../e2e/desktop/desktopApp';
import { createVaultThroughScreens, prepareVaultWorkspace } from '../e2e/desktop/vaultWorkspace';
import { cryptoService, withKey } from '../web/vault/crypto/cryptoService';
import type { TreeNode } from '../web/vault/layout/manifest';
import { masterKeyThenLock, readSealedManifest, writeSealedDocument, writeSealedManifest } from './sealedVault';
import { pagePrelude } from './pagePrelude';
import { median, printRow } from './stats';

const CODE_BLOCKS = 200;
const CHIPS = 100;
const RUNS = 7;
const KEYSTROKES = 40;
const PASSWORD = 'blocks bench password';
const BLOCKS_NAME = 'Blocks Document.md';
const PLAIN_NAME = 'Plain Document.md';
const SMALL_NAME = 'Small Document.md';

const LANGUAGES = ['javascript', 'python', 'bash', 'sql', 'json', 'go', 'rust', 'yaml'];
const SNIPPETS: Record<string, string> = {
  javascript: "export async function load(id) {\n  const reply = await fetch(`/api/items/${id}`);\n  if (!reply.ok) throw new Error('not found');\n  return reply.json();\n}",
  python: 'def rotate(keys, days=90):\n    for key in keys:\n        if key.age > days:\n            key.renew()\n    return [k.id for k in keys]',
  bash: 'ssh deploy@staging <<EOF\ncd /srv/app && git pull\nsystemctl restart app\nEOF\necho "done: $?"',
  sql: "SELECT id, name, created_at\nFROM accounts\nWHERE deleted_at IS NULL\n  AND region = 'eu-west-1'\nORDER BY created_at DESC\nLIMIT 50;",
  json: '{\n  "service": "billing",\n  "replicas": 3,\n  "env": { "LOG_LEVEL": "info", "PORT": 8080 }\n}',
  go: 'func (s *Server) Health(w http.ResponseWriter, r *http.Request) {\n\tw.Header().Set("Content-Type", "application/json")\n\tjson.NewEncoder(w).Encode(map[string]bool{"ok": true})\n}',
  rust: 'fn checksum(bytes: &[u8]) -> u32 {\n    bytes.iter().fold(0u32, |sum, b| sum.wrapping_add(*b as u32))\n}',
  yaml: 'services:\n  api:\n    image: registry.example.com/api:1.4\n    ports: ["8080:8080"]\n    environment:\n      - DATABASE_URL=postgres://db/app',
};

type Json = Record<string, unknown>;
const text = (value: string): Json => ({ type: 'text', text: value });
const paragraph = (...content: Json[]): Json => ({ type: 'paragraph', content });

/** Code block i: half in a chosen language, half left to automatic detection, as users leave them. */
function codeBlock(i: number): Json {
  const language = LANGUAGES[i % LANGUAGES.length]!;
  return { type: 'codeBlock', attrs: { language: i % 2 ? language : null }, content: [text(SNIPPETS[language]!)] };
}

/** The document with its chips sealed under `docKey`, as the app seals them: the block key, the inner document's JSON. */
async function blocksDocument(docId: string, docKey: Uint8Array): Promise<string> {
  const content: Json[] = [];
  for (let i = 0; i < CODE_BLOCKS; i++) {
    const words = text(`Step ${i}: run the snippet below on host-${i}, then check the logs. `);
    if (i % (CODE_BLOCKS / CHIPS) === 0) {
      const id = `bench-chip-${i}`;
      const inner = JSON.stringify({ type: 'doc', content: [paragraph(text(`secret value ${i}`))] });
      const sealed = await withKey(await cryptoService.deriveSubKey(docKey, `block:${id}`), (key) => cryptoService.encrypt(inner, key));
      content.push(paragraph(words, text('Password: '), { type: 'secretBlock', attrs: { id, ciphertext: sealed.ciphertext, nonce: sealed.nonce, salt: null, docId, width: null } }));
    } else {
      content.push(paragraph(words));
    }
    content.push(codeBlock(i));
  }
  content.push(paragraph(text('blocks-document-end')));
  return JSON.stringify({ type: 'doc', content });
}

/** The same words and code as plain paragraphs. */
function plainDocument(): string {
  const content: Json[] = [];
  for (let i = 0; i < CODE_BLOCKS; i++) {
    content.push(paragraph(text(`Step ${i}: run the snippet below on host-${i}, then check the logs. Password: hidden`)));
    for (const line of SNIPPETS[LANGUAGES[i % LANGUAGES.length]!]!.split('\n')) content.push(paragraph(text(line)));
  }
  content.push(paragraph(text('plain-document-end')));
  return JSON.stringify({ type: 'doc', content });
}

/** Writes the three documents straight into the vault while it is locked, then unlocks as a user would. */
async function populate(app: DesktopApp, vaultDir: string): Promise<void> {
  const masterKey = await masterKeyThenLock(app);
  const manifest = await readSealedManifest(vaultDir, masterKey);
  const now = new Date().toISOString();
  const add = async (id: string, name: string, content: string | ((docKey: Uint8Array) => Promise<string>)) => {
    manifest.docs[id] = await writeSealedDocument(vaultDir, masterKey, id, name, content);
    const node: TreeNode = { id, name, type: 'file', parentId: 'root_notes', path: `/${name}`, createdAt: now, updatedAt: now };
    manifest.nodes.push(node);
  };
  await add('bench_blocks', BLOCKS_NAME, (docKey) => blocksDocument('bench_blocks', docKey));
  await add('bench_plain', PLAIN_NAME, plainDocument());
  await add('bench_small', SMALL_NAME, JSON.stringify({ type: 'doc', content: [paragraph(text('small-document'))] }));
  await writeSealedManifest(vaultDir, masterKey, manifest);
  masterKey.fill(0);
  await app.evaluate(`(async () => {
    if (!(await __store('vault').unlockVault(${JSON.stringify(PASSWORD)}))) throw new Error('the bench vault did not unlock');
    await __until(() => __store('files').files.some((node) => node.id === 'bench_blocks'));
    return true;
  })()`);
}

const row = (name: string) => `document.querySelector(${JSON.stringify(`[data-testid=tree-row][data-name=${JSON.stringify(name)}]`)})`;
const lastBlockText = `(document.querySelector('[data-testid=document-editor] .ProseMirror')?.lastElementChild?.textContent ?? '')`;
/** Every code block drawn with its highlighting (the grammars arrive on first need). */
const highlighted = `(() => {
  const blocks = document.querySelectorAll('[data-testid=document-editor] .code-block-wrapper code');
  return blocks.length === ${CODE_BLOCKS} && [...blocks].every((code) => code.querySelector('[class^=hljs-]'));
})()`;

/** From the click on the row to the painted editor holding the last block, then to every code block highlighted. */
const openDocument = (name: string, endText: string, code: boolean) => `(async () => {
  await __until(() => !!${row(name)});
  await __frame();
  const start = performance.now();
  ${row(name)}.click();
  await __until(() => ${lastBlockText}.includes(${JSON.stringify(endText)}));
  await __frame();
  const painted = performance.now() - start;
  if (${code}) await __until(() => ${highlighted});
  await __frame();
  return { painted, highlighted: performance.now() - start };
})()`;

/**
 * Puts the caret where `place` says, and records from each keydown (its own time stamp) to
 * the frame painted after the change it makes.
 */
const armKeystrokes = (place: string) => `(async () => {
  ${place}
  await __frame();
  window.__latencies = [];
  window.__onKey ??= (event) => {
    if (event.key !== 'x') return;
    const typed = event.timeStamp;
    requestAnimationFrame(() => setTimeout(() => window.__latencies.push(performance.now() - typed), 0));
  };
  document.addEventListener('keydown', window.__onKey, true);
  return true;
})()`;

const mainEditor = `document.querySelector('[data-testid=document-editor] .ProseMirror').editor`;

/** The caret at the end of the paragraph before the middle code block. */
const inParagraph = `{
  const editor = ${mainEditor};
  let target = 0, seen = 0;
  editor.state.doc.forEach((node, offset) => { if (node.type.name === 'codeBlock' && ++seen === ${CODE_BLOCKS / 2}) target = offset - 1; });
  editor.chain().focus().setTextSelection(target).scrollIntoView().run();
}`;

/** The caret at the end of the middle code block's text. */
const inCodeBlock = `{
  const editor = ${mainEditor};
  let target = 0, seen = 0;
  editor.state.doc.forEach((node, offset) => { if (node.type.name === 'codeBlock' && ++seen === ${CODE_BLOCKS / 2}) target = offset + node.nodeSize - 1; });
  editor.chain().focus().setTextSelection(target).scrollIntoView().run();
}`;

/** The middle chip revealed (within the password's session window), the caret at the end of its text. */
const inSecretChip = `{
  const chips = document.querySelectorAll('[data-testid=document-editor] [data-testid=secret-chip]');
  const chip = chips[${CHIPS / 2}];
  chip.scrollIntoView({ block: 'center' });
  chip.querySelector('[data-testid=secret-chip-unlock]').click();
  await __until(() => !!chip.querySelector('[data-testid=secret-chip-editor] .ProseMirror')?.editor);
  chip.querySelector('[data-testid=secret-chip-editor] .ProseMirror').editor.commands.focus('end');
}`;

async function typeKeys(app: DesktopApp): Promise<number[]> {
  for (let i = 0; i < KEYSTROKES; i++) {
    await app.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 'x', code: 'KeyX', text: 'x', unmodifiedText: 'x', windowsVirtualKeyCode: 88 });
    await app.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'x', code: 'KeyX', windowsVirtualKeyCode: 88 });
    // Keys a fast typist's pace apart, each painted before the next arrives.
    await app.evaluate('new Promise((done) => setTimeout(done, 60))');
  }
  await app.waitUntil('every keystroke painted', `window.__latencies.length >= ${KEYSTROKES}`);
  return app.evaluate<number[]>(`(() => { document.removeEventListener('keydown', window.__onKey, true); return window.__latencies; })()`);
}

function report(label: string, runs: number[][]): void {
  const medians = runs.map(median);
  const all = runs.flat().sort((a, b) => a - b);
  const p95 = all[Math.min(all.length - 1, Math.floor(all.length * 0.95))]!;
  printRow(label, `${median(medians).toFixed(1)} ms  (run medians [${medians.map((v) => v.toFixed(1)).join(', ')}], p95 ${p95.toFixed(1)} ms)`, 64);
}

function reportOnce(label: string, values: number[]): void {
  printRow(label, `${median(values).toFixed(1)} ms  [${values.map((v) => v.toFixed(0)).join(', ')}]`, 64);
}

async function main(): Promise<void> {
  const display = await VirtualDisplay.start();
  const workspace = prepareVaultWorkspace('Blocks Bench Vault');
  const app = await workspace.launch(display);
  try {
    await createVaultThroughScreens(app, workspace.vaultDir, PASSWORD);
    await app.evaluate(pagePrelude);
    await app.click('nav-notes');
    // The sample documents are written, the welcome one open: the vault can be locked and filled.
    await app.waitUntil('the welcome document', `(document.querySelector('[data-testid=document-editor] .ProseMirror')?.textContent ?? '').includes('Zarel')`);
    await populate(app, workspace.vaultDir);
    await app.evaluate(pagePrelude);
    console.log(`documents: ${CODE_BLOCKS} code blocks (half in automatic language) and ${CHIPS} sealed secret chips; the same text as ${CODE_BLOCKS} paragraphs and their code lines as plain paragraphs, for scale`);

    // Opening: from the vault (bodies dropped from memory by reloading the tree), and with the body in memory.
    const opened = { cold: [] as number[], coldHighlighted: [] as number[], warm: [] as number[], warmHighlighted: [] as number[], plain: [] as number[] };
    for (let i = 0; i < RUNS; i++) {
      await app.evaluate(openDocument(SMALL_NAME, 'small-document', false));
      await app.evaluate(`__store('files').loadFromStorage().then(() => true)`);
      const cold = await app.evaluate<{ painted: number; highlighted: number }>(openDocument(BLOCKS_NAME, 'blocks-document-end', true));
      opened.cold.push(cold.painted);
      opened.coldHighlighted.push(cold.highlighted);
      await app.evaluate(openDocument(SMALL_NAME, 'small-document', false));
      const warm = await app.evaluate<{ painted: number; highlighted: number }>(openDocument(BLOCKS_NAME, 'blocks-document-end', true));
      opened.warm.push(warm.painted);
      opened.warmHighlighted.push(warm.highlighted);
      await app.evaluate(openDocument(SMALL_NAME, 'small-document', false));
      opened.plain.push((await app.evaluate<{ painted: number }>(openDocument(PLAIN_NAME, 'plain-document-end', false))).painted);
    }
    reportOnce('open from the vault: click to painted', opened.cold);
    reportOnce('open from the vault: click to every code block highlighted', opened.coldHighlighted);
    reportOnce('open again, body in memory: click to painted', opened.warm);
    reportOnce('open again, body in memory: click to highlighted', opened.warmHighlighted);
    reportOnce('for scale: the plain document, body in memory, to painted', opened.plain);

    // Typing: in the blocks document, each run on a freshly opened editor; then the plain one.
    const typing = { paragraph: [] as number[][], code: [] as number[][], chip: [] as number[][], plain: [] as number[][] };
    for (let i = 0; i < RUNS; i++) {
      await app.evaluate(openDocument(SMALL_NAME, 'small-document', false));
      await app.evaluate(openDocument(BLOCKS_NAME, 'blocks-document-end', true));
      await app.evaluate(armKeystrokes(inParagraph));
      typing.paragraph.push(await typeKeys(app));
      await app.evaluate(armKeystrokes(inCodeBlock));
      typing.code.push(await typeKeys(app));
      // The password was checked at unlock: within its session window a chip reveals without asking.
      await app.evaluate(armKeystrokes(inSecretChip));
      typing.chip.push(await typeKeys(app));
      await app.evaluate(openDocument(PLAIN_NAME, 'plain-document-end', false));
      await app.evaluate(armKeystrokes(`${mainEditor}.chain().focus().setTextSelection(Math.floor(${mainEditor}.state.doc.content.size / 2)).scrollIntoView().run();`));
      typing.plain.push(await typeKeys(app));
    }
    console.log(`keystroke to painted frame, ${KEYSTROKES} keys per run, ${RUNS} runs:`);
    report('  in a paragraph between the blocks', typing.paragraph);
    report('  at the end of a code block (highlighted again)', typing.code);
    report('  in a revealed secret chip (sealed 500 ms after the last key)', typing.chip);
    report('  for scale: in the plain document of the same text', typing.plain);
  } finally {
    await app.stop();
    display.stop();
    rmSync(dirname(workspace.dataHome), { recursive: true, force: true });
  }
}

await main();
