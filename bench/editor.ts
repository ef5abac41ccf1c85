// Prints the editor page figures in the real desktop app, with 10,000
// documents in a vault: first render of the tree, opening a 1 MB document,
// the autosave's keystroke-to-saved latency, and an unlock without the key
// derivation, with where its time goes. Times are taken inside the page with
// performance.now().
import { rmSync } from 'node:fs';
import { dirname } from 'node:path';
import { type DesktopApp, pageInvoke, VirtualDisplay } from '../e2e/desktop/desktopApp';
import { createVaultThroughScreens, prepareVaultWorkspace } from '../e2e/desktop/vaultWorkspace';
import { fillVault } from './sealedVault';
import { pagePrelude } from './pagePrelude';
import { median, printRow } from './stats';

const FOLDERS = 100;
const PER_FOLDER = 100;
const RUNS = 7;
const TREE_TARGET_MS = 200;
const OPEN_TARGET_MS = 250;
const AUTOSAVE_TARGET_MS = 30;
const UNLOCK_TARGET_MS = 300;
const BIG_NAME = 'Big Document.md';
const SMALL_NAME = 'Small Document.md';

function report(label: string, values: number[], target?: number): void {
  const figure = median(values);
  const verdict = target === undefined ? '' : figure <= target ? `  (target ≤ ${target} ms: met)` : `  (target ≤ ${target} ms: MISSED)`;
  printRow(label, `${figure.toFixed(1)} ms  [${values.map((v) => v.toFixed(0)).join(', ')}]${verdict}`, 66);
}


const PASSWORD = 'editor bench password';

function documentBody(text: string): string {
  return JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] });
}

function bigDocumentBody(): string {
  const big: { type: string; content: unknown[] } = { type: 'doc', content: [] };
  for (let i = 0; JSON.stringify(big).length < 1024 * 1024; i++) {
    big.content.push({ type: 'paragraph', content: [{ type: 'text', text: `Paragraph ${i} ${'lorem ipsum dolor sit amet '.repeat(7)}` }] });
  }
  big.content.push({ type: 'paragraph', content: [{ type: 'text', text: 'big-document-end' }] });
  return JSON.stringify(big);
}

/** 10,000 documents in 100 folders, each with a sealed body and a manifest entry, plus a 1 MB one and a small one. */
async function populate(app: DesktopApp, vaultDir: string): Promise<{ nodes: number; bigBytes: number; manifestBytes: number }> {
  const big = bigDocumentBody();
  const filled = await fillVault(app, vaultDir, PASSWORD, {
    folders: FOLDERS,
    perFolder: PER_FOLDER,
    body: (name) => documentBody(name),
    extras: [
      { id: 'bench_big', name: BIG_NAME, content: big },
      { id: 'bench_small', name: SMALL_NAME, content: documentBody('small-document') },
    ],
  });
  return { ...filled, bigBytes: big.length };
}

const row = (name: string) =>
  `document.querySelector(${JSON.stringify(`[data-testid=tree-row][data-name=${JSON.stringify(name)}]`)})`;

/** The number of rows the tree holds (only those in sight are in the page): its height over one row's. */
const treeRowCount = `(() => {
  const rows = document.querySelector('[data-testid=document-tree] .rows');
  const first = rows?.querySelector('[data-testid=tree-row]');
  return first ? Math.round(parseFloat(rows.style.height) / first.offsetHeight) : 0;
})()`;

/** From the route change to the painted rows of the notes view, starting at the dashboard. */
const renderTree = (minRows: number, open: boolean) => `(async () => {
  await __router.push('/dashboard');
  await __store('files').${open ? 'expandAllFolders' : 'collapseAllFolders'}('root_notes');
  await __frame();
  const start = performance.now();
  await __router.push('/docs/notes');
  await __until(() => ${treeRowCount} >= ${minRows});
  await __frame();
  return performance.now() - start;
})()`;

/** From scrolling the open tree to its end to the painted last row. */
const scrollToEnd = (lastRow: string) => `(async () => {
  const tree = document.querySelector('[data-testid=document-tree]');
  tree.scrollTop = 0;
  await __frame();
  const start = performance.now();
  tree.scrollTop = tree.scrollHeight;
  await __until(() => !!${row(lastRow)});
  await __frame();
  return performance.now() - start;
})()`;

/** From the click on the row to the painted editor holding the document's last paragraph. */
const openDocument = (name: string, endText: string) => `(async () => {
  // The bench documents come last in the notes view: bring them into sight first.
  const tree = document.querySelector('[data-testid=document-tree]');
  tree.scrollTop = tree.scrollHeight;
  await __until(() => !!${row(name)});
  await __frame();
  const start = performance.now();
  ${row(name)}.click();
  await __until(() => (document.querySelector('[data-testid=document-editor] .ProseMirror')?.lastElementChild?.textContent ?? '').includes(${JSON.stringify(endText)}));
  await __frame();
  return performance.now() - start;
})()`;

/** From scrolling the open document's pane to its end to the painted frame. */
const scrollDocumentToEnd = `(async () => {
  const pane = document.querySelector('.editor-pane');
  pane.scrollTop = 0;
  await __frame();
  const start = performance.now();
  pane.scrollTop = pane.scrollHeight;
  await __frame();
  return performance.now() - start;
})()`;

/**
 * Locks, then unlocks with the master key already at hand, as an unlock does
 * once the password is derived: the manifest load (host read, decryption,
 * parsing, the journal), then the tree, then the first painted screen.
 */
const unlockWithoutDerivation = (nodes: number) => `(async () => {
  const vault = __store('vault');
  const files = __store('files');
  await __router.push('/dashboard');
  await __frame();
  const key = vault.masterKey.slice();
  await vault.lock();
  await __router.push('/unlock-vault');
  await __frame();
  let start = performance.now();
  const sealed = await __e2eInvoke('vault_read_binary_base64', { relativePath: 'manifest.enc' });
  const channel = performance.now() - start;
  start = performance.now();
  const bytes = await new Promise((done, fail) => {
    const request = new XMLHttpRequest();
    request.open('GET', window.__ZAREL_NATIVE__.vaultFilesUrl + '?path=manifest.enc');
    request.responseType = 'arraybuffer';
    request.onload = () => done(request.response.byteLength);
    request.onerror = () => fail(new Error('no bytes'));
    request.send();
  });
  const scheme = performance.now() - start;
  const begin = performance.now();
  vault.masterKey = key;
  await vault.loadManifest();
  const loaded = performance.now();
  vault.isUnlocked = true;
  await __until(() => files.files.length >= ${nodes});
  const tree = performance.now();
  await __router.push('/dashboard');
  await __frame();
  const painted = performance.now();
  return { channel, scheme, bytes, base64Length: sealed.length, load: loaded - begin, tree: tree - loaded, paint: painted - tree, total: painted - begin };
})()`;

async function main(): Promise<void> {
  const display = await VirtualDisplay.start();
  const workspace = prepareVaultWorkspace('Bench Vault');
  const app = await workspace.launch(display);
  try {
    await createVaultThroughScreens(app, workspace.vaultDir, PASSWORD);
    await app.evaluate(pagePrelude);
    await app.click('nav-notes');
    await app.waitUntil('the sample documents', `document.querySelectorAll('[data-testid=tree-row]').length > 0`);
    const writeStart = performance.now();
    const populated = await populate(app, workspace.vaultDir);
    console.log(
      `vault with ${populated.nodes} nodes (${FOLDERS * PER_FOLDER} generated documents with sealed bodies and entries, a ${(populated.bigBytes / 1024 / 1024).toFixed(2)} MB one; ` +
        `manifest ${(populated.manifestBytes / 1024 / 1024).toFixed(2)} MiB) written in ${((performance.now() - writeStart) / 1000).toFixed(1)} s`,
    );
    await app.evaluate(pagePrelude);

    // (a) first render of the tree: folders closed, then every folder open (all 10,000 rows).
    const closed: number[] = [];
    for (let i = 0; i < RUNS; i++) closed.push(await app.evaluate<number>(renderTree(FOLDERS, false)));
    report('tree first render, 10,000 documents in closed folders', closed, TREE_TARGET_MS);
    const open: number[] = [];
    for (let i = 0; i < RUNS; i++) open.push(await app.evaluate<number>(renderTree(FOLDERS * (PER_FOLDER + 1), true)));
    report('tree first render, all 10,000 documents in open folders', open, TREE_TARGET_MS);
    const scrolled: number[] = [];
    const lastDocument = `Document ${String(FOLDERS * PER_FOLDER - 1).padStart(5, '0')}.md`;
    for (let i = 0; i < RUNS; i++) scrolled.push(await app.evaluate<number>(scrollToEnd(lastDocument)));
    report('open tree scrolled from top to end, last row painted', scrolled);
    await app.evaluate(renderTree(FOLDERS, false));

    // (b) opening the 1 MB document: from the vault (its body dropped from memory by reloading the
    // tree: read, decrypt, parse, editor), and again with the body in memory (parse, editor).
    const cold: number[] = [];
    const warm: number[] = [];
    const scrolledDocument: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      await app.evaluate(openDocument(SMALL_NAME, 'small-document'));
      await app.evaluate(`__store('files').loadFromStorage().then(() => true)`);
      cold.push(await app.evaluate<number>(openDocument(BIG_NAME, 'big-document-end')));
      await app.evaluate(openDocument(SMALL_NAME, 'small-document'));
      warm.push(await app.evaluate<number>(openDocument(BIG_NAME, 'big-document-end')));
      scrolledDocument.push(await app.evaluate<number>(scrollDocumentToEnd));
    }
    report('open 1 MB document from the vault (read + decrypt + parse + editor)', cold, OPEN_TARGET_MS);
    report('open 1 MB document again, body in memory (parse + editor)', warm);
    report('open 1 MB document scrolled from top to end, painted', scrolledDocument);

    // (c) autosave: one keystroke, then the quiet period, the write of the document and the 10,102-node index.
    await app.evaluate(openDocument(SMALL_NAME, 'small-document'));
    const fired: number[] = [];
    const typed: number[] = [];
    for (let i = 0; i < RUNS; i++) {
      await app.evaluate(`(() => {
        const editor = document.querySelector('[data-testid=document-editor] .ProseMirror');
        const status = document.querySelector('[data-testid=save-status]');
        window.__times = {};
        editor.addEventListener('input', () => (window.__times.typed = performance.now()), { once: true });
        new MutationObserver((_, observer) => {
          const now = performance.now();
          if (status.dataset.status === 'saving') window.__times.saving = now;
          if (status.dataset.status === 'saved' && window.__times.saving) { window.__times.saved = now; observer.disconnect(); }
        }).observe(status, { attributes: true });
        editor.focus();
        return true; })()`);
      await app.client.Input.insertText({ text: 'x' });
      await app.waitUntil('the autosave', `!!window.__times.saved`, 15_000);
      const times = await app.evaluate<{ typed: number; saving: number; saved: number }>('window.__times');
      fired.push(times.saved - times.saving);
      typed.push(times.saved - times.typed);
    }
    report('autosave: debounce fired to saved', fired, AUTOSAVE_TARGET_MS);
    report('autosave: keystroke to saved (3 s quiet period included)', typed);

    // (d) unlock without the key derivation.
    await app.evaluate(pageInvoke);
    const unlocks: Array<{ channel: number; scheme: number; bytes: number; base64Length: number; load: number; tree: number; paint: number; total: number }> = [];
    for (let i = 0; i < RUNS; i++) unlocks.push(await app.evaluate(unlockWithoutDerivation(populated.nodes)));
    console.log(
      `sealed manifest: ${(unlocks[0]!.bytes / 1024 / 1024).toFixed(2)} MiB as bytes, ${(unlocks[0]!.base64Length / 1024 / 1024).toFixed(2)} MiB as base64`,
    );
    report('unlock without derivation: manifest loaded, tree built, painted', unlocks.map((u) => u.total), UNLOCK_TARGET_MS);
    report('  of which: manifest load (read, decrypt, parse, normalise, journal)', unlocks.map((u) => u.load));
    report('    for scale: the manifest read alone as bytes from the host', unlocks.map((u) => u.scheme));
    report('    for scale: the manifest read alone as base64 over the web channel', unlocks.map((u) => u.channel));
    report('  of which: the files store builds the tree', unlocks.map((u) => u.tree));
    report('  of which: the dashboard painted', unlocks.map((u) => u.paint));
  } finally {
    await app.stop();
    display.stop();
    rmSync(dirname(workspace.dataHome), { recursive: true, force: true });
  }
}

await main();
