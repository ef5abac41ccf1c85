// Prints the editor page figures in the real desktop app, with 10,000
// documents in a vault: first render of the tree, opening a 1 MB document,
// and the autosave's keystroke-to-saved latency. Times are taken inside the
// page with performance.now().
import { rmSync } from 'node:fs';
import { dirname } from 'node:path';
import { VirtualDisplay } from '../e2e/desktop/desktopApp';
import { createVaultThroughScreens, prepareVaultWorkspace } from '../e2e/desktop/vaultWorkspace';

const FOLDERS = 100;
const PER_FOLDER = 100;
const RUNS = 7;
const TREE_TARGET_MS = 200;
const OPEN_TARGET_MS = 250;
const BIG_NAME = 'Big Document.md';
const SMALL_NAME = 'Small Document.md';

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  const upper = sorted[middle] ?? NaN;
  return sorted.length % 2 ? upper : ((sorted[middle - 1] ?? NaN) + upper) / 2;
}

function report(label: string, values: number[], target?: number): void {
  const figure = median(values);
  const verdict = target === undefined ? '' : figure <= target ? `  (target ≤ ${target} ms: met)` : `  (target ≤ ${target} ms: MISSED)`;
  console.log(`${label.padEnd(66)} ${figure.toFixed(1)} ms  [${values.map((v) => v.toFixed(0)).join(', ')}]${verdict}`);
}

// In-page helpers: the app's stores and router, and waiting for a painted frame.
const prelude = `
  window.__app = document.querySelector('#app').__vue_app__;
  window.__store = (name) => window.__app.config.globalProperties.$pinia._s.get(name);
  window.__router = window.__app.config.globalProperties.$router;
  window.__frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
  window.__until = async (probe) => {
    const give = performance.now() + 60000;
    while (!probe()) {
      if (performance.now() > give) throw new Error('timed out in the page');
      await new Promise((done) => requestAnimationFrame(done));
    }
  };
  true`;

/** Writes the tree and every body through the vault store, as the files store would, then reloads the tree. */
const populate = `(async () => {
  const vault = __store('vault');
  const files = __store('files');
  const now = new Date().toISOString();
  const nodes = files.files.map((node) => ({ id: node.id, name: node.name, type: node.type, path: node.path,
    ...(node.parentId !== undefined ? { parentId: node.parentId } : {}), createdAt: now, updatedAt: now }));
  const body = (text) => JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] });
  const documents = [];
  for (let f = 0; f < ${FOLDERS}; f++) {
    const folderId = 'bench_folder_' + f;
    const folderName = 'Folder ' + String(f).padStart(3, '0');
    nodes.push({ id: folderId, name: folderName, type: 'folder', parentId: 'root_notes', path: '/' + folderName, createdAt: now, updatedAt: now });
    for (let d = 0; d < ${PER_FOLDER}; d++) {
      const id = 'bench_doc_' + f + '_' + d;
      const name = 'Document ' + String(f * ${PER_FOLDER} + d).padStart(5, '0') + '.md';
      nodes.push({ id, name, type: 'file', parentId: folderId, path: '/' + folderName + '/' + name, createdAt: now, updatedAt: now });
      documents.push([id, name]);
    }
  }
  const big = { type: 'doc', content: [] };
  for (let i = 0; JSON.stringify(big).length < 1024 * 1024; i++) {
    big.content.push({ type: 'paragraph', content: [{ type: 'text', text: 'Paragraph ' + i + ' ' + 'lorem ipsum dolor sit amet '.repeat(7) }] });
  }
  big.content.push({ type: 'paragraph', content: [{ type: 'text', text: 'big-document-end' }] });
  const bigContent = JSON.stringify(big);
  nodes.push({ id: 'bench_big', name: '${BIG_NAME}', type: 'file', parentId: 'root_notes', path: '/${BIG_NAME}', createdAt: now, updatedAt: now });
  nodes.push({ id: 'bench_small', name: '${SMALL_NAME}', type: 'file', parentId: 'root_notes', path: '/${SMALL_NAME}', createdAt: now, updatedAt: now });
  // Bodies only for the first folder: the tree needs none, and a sealed write costs a key derivation each.
  for (const [id, name] of documents.slice(0, ${PER_FOLDER})) await vault.writeDocumentContent(id, name, body(name));
  await vault.writeDocumentContent('bench_big', '${BIG_NAME}', bigContent);
  await vault.writeDocumentContent('bench_small', '${SMALL_NAME}', body('small-document'));
  // The index last: writing a body keeps the index the vault had.
  await vault.updateIndex(nodes);
  await files.loadFromStorage();
  return { nodes: files.files.length, bigBytes: bigContent.length };
})()`;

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

async function main(): Promise<void> {
  const display = await VirtualDisplay.start();
  const workspace = prepareVaultWorkspace('Bench Vault');
  const app = await workspace.launch(display);
  try {
    await createVaultThroughScreens(app, workspace.vaultDir, 'editor bench password');
    await app.evaluate(prelude);
    await app.click('nav-notes');
    await app.waitUntil('the sample documents', `document.querySelectorAll('[data-testid=tree-row]').length > 0`);
    const writeStart = performance.now();
    const populated = await app.evaluate<{ nodes: number; bigBytes: number }>(populate);
    if (populated.nodes < FOLDERS * PER_FOLDER) throw new Error(`the tree holds only ${populated.nodes} nodes`);
    console.log(
      `vault with ${populated.nodes} nodes (${FOLDERS * PER_FOLDER} generated documents, ${PER_FOLDER} with sealed bodies, a ${(populated.bigBytes / 1024 / 1024).toFixed(2)} MB one) ` +
        `written in ${((performance.now() - writeStart) / 1000).toFixed(1)} s`,
    );
    await app.evaluate(prelude);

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
    report('autosave: debounce fired to saved', fired);
    report('autosave: keystroke to saved (3 s quiet period included)', typed);
  } finally {
    await app.stop();
    display.stop();
    rmSync(dirname(workspace.dataHome), { recursive: true, force: true });
  }
}

await main();
