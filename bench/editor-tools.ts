// Prints the editing figures of the real desktop app: keystroke to painted
// frame while typing in a document of 200 pages holding 50 tables, the slash
// menu from "/" to the painted menu, and a pasted 5 MB image from the paste to
// the painted image (sealed into the vault on the way). Times are taken
// inside the page with performance.now().
import { deflateSync } from 'node:zlib';
import { randomBytes } from 'node:crypto';
import { VirtualDisplay } from '../e2e/desktop/desktopApp';
import { createVaultThroughScreens, prepareVaultWorkspace } from '../e2e/desktop/vaultWorkspace';
import { pagePrelude } from './pagePrelude';
import { median, printRow } from './stats';

const PASSWORD = 'editor tools bench password';
const PAGES = 200;
/** About a page: 15 paragraphs of 35 words. */
const PARAGRAPHS_PER_PAGE = 15;
const TABLES = 50;
const KEYSTROKES = 60;
const SLASH_RUNS = 15;
const PASTE_RUNS = 5;
const IMAGE_BYTES = 5 * 1024 * 1024;

function report(label: string, values: number[]): void {
  const sorted = [...values].sort((a, b) => a - b);
  const p90 = sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * 0.9))]!;
  printRow(label, `median ${median(values).toFixed(1)} ms, p90 ${p90.toFixed(1)} ms  (${values.length} runs)`, 58);
}

const words = 'lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua'.split(' ');

/** 200 pages of paragraphs with a 6 × 4 table every four pages. */
function longDocument(): string {
  const paragraph = (i: number) => ({
    type: 'paragraph',
    content: [{ type: 'text', text: Array.from({ length: 35 }, (_, w) => words[(i + w) % words.length]).join(' ') + ` (${i})` }],
  });
  const cell = (text: string) => ({ type: 'tableCell', attrs: { colspan: 1, rowspan: 1, colwidth: [100] }, content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] });
  const table = (t: number) => ({
    type: 'table',
    content: Array.from({ length: 6 }, (_, r) => ({ type: 'tableRow', content: Array.from({ length: 4 }, (_, c) => cell(`t${t} r${r} c${c}`)) })),
  });
  const content: unknown[] = [];
  const tableEvery = Math.floor(PAGES / TABLES);
  for (let page = 0; page < PAGES; page++) {
    for (let p = 0; p < PARAGRAPHS_PER_PAGE; p++) content.push(paragraph(page * PARAGRAPHS_PER_PAGE + p));
    if (page % tableEvery === 0 && content.filter((block) => (block as { type: string }).type === 'table').length < TABLES) content.push(table(page / tableEvery));
  }
  return JSON.stringify({ type: 'doc', content });
}

/** A PNG of random pixels, which no compression shrinks: about `bytes` long. */
function noisyPng(bytes: number): Buffer {
  const side = Math.ceil(Math.sqrt(bytes / 3));
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (data: Buffer) => {
    let c = ~0;
    for (const byte of data) c = crcTable[(c ^ byte) & 0xff]! ^ (c >>> 8);
    return ~c >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const out = Buffer.alloc(12 + data.length);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), 8 + data.length);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.concat(Array.from({ length: side }, () => Buffer.concat([Buffer.from([0]), randomBytes(side * 3)])));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(rows, { level: 1 })), chunk('IEND', Buffer.alloc(0))]);
}

// The shared helpers, then the editor and the keystroke timings.
const prelude = `${pagePrelude};
  window.__editor = () => document.querySelector('[data-testid=document-editor] .ProseMirror').editor;
  // Keystroke to paint: from the input event to the frame after the one it changed.
  window.__typing = [];
  document.addEventListener('beforeinput', () => {
    const start = performance.now();
    requestAnimationFrame(() => setTimeout(() => window.__typing.push(performance.now() - start), 0));
  }, true);
  true`;

async function main(): Promise<void> {
  const display = await VirtualDisplay.start();
  const workspace = prepareVaultWorkspace('Editor Tools Bench');
  const app = await workspace.launch(display);
  try {
    await createVaultThroughScreens(app, workspace.vaultDir, PASSWORD);
    await app.click('nav-notes');
    await app.waitUntil('the editor', `!!document.querySelector('[data-testid=document-editor] .ProseMirror')`);
    await app.evaluate(prelude);
    const content = longDocument();
    await app.evaluate(`(async () => {
      const files = __store('files');
      const node = await files.createFile('Long document.md', 'root_notes');
      await files.updateFileContent(node.id, ${JSON.stringify(content)});
      // Opened as a user opens it: its row clicked.
      const row = () => document.querySelector('[data-testid=tree-row][data-name="Long document.md"]');
      await __until(() => !!row());
      row().click();
      await __until(() => (document.querySelector('[data-testid=document-editor] .ProseMirror')?.querySelectorAll('table').length ?? 0) === ${TABLES});
      // The page builds the editor again once the document written just before has settled in the store.
      for (let stable = 0, last = null; stable < 60; ) {
        const now = document.querySelector('[data-testid=document-editor] .ProseMirror')?.editor;
        stable = now && now === last ? stable + 1 : 0;
        last = now;
        await __frame();
      }
      return true;
    })()`);
    const shape = await app.evaluate<{ tables: number; words: number }>(`({ tables: __editor().state.doc.content.content.filter((n) => n.type.name === 'table').length, words: __editor().getText().split(/\\s+/).length })`);
    console.log(`document: ${shape.words} words (~${PAGES} pages), ${shape.tables} tables, ${(content.length / 1024 / 1024).toFixed(2)} MB stored`);

    // Typing in the middle of the document, one character at a time.
    await app.evaluate(`(async () => {
      const editor = __editor();
      let middle = 0;
      editor.state.doc.forEach((node, offset, index) => { if (index === Math.floor(editor.state.doc.childCount / 2)) middle = offset + 3; });
      editor.commands.focus(middle, { scrollIntoView: true });
      await __frame();
      window.__typing = [];
      return true;
    })()`);
    for (let i = 0; i < KEYSTROKES; i++) {
      await app.client.Input.insertText({ text: 'x' });
      await app.evaluate(`__frame().then(() => true)`);
    }
    report(`typing, keystroke to paint (${PAGES} pages, ${TABLES} tables)`, await app.evaluate<number[]>(`window.__typing`));
    const typed = await app.evaluate<number>(`(__editor().getText().match(/x/g) ?? []).length`);
    if (typed !== KEYSTROKES) throw new Error(`${typed} of ${KEYSTROKES} keystrokes reached the document`);

    // Typing in a table cell of the same document.
    await app.evaluate(`(async () => {
      const editor = __editor();
      let inCell = -1;
      editor.state.doc.descendants((node, pos) => { if (inCell < 0 && node.type.name === 'tableCell' && pos > editor.state.doc.content.size / 2) inCell = pos + 2; });
      editor.commands.focus(inCell);
      editor.commands.scrollIntoView();
      await __frame();
      window.__typing = [];
      return true;
    })()`);
    for (let i = 0; i < KEYSTROKES; i++) {
      await app.client.Input.insertText({ text: 'y' });
      await app.evaluate(`__frame().then(() => true)`);
    }
    report('typing in a table cell, keystroke to paint', await app.evaluate<number[]>(`window.__typing`));

    // The slash menu: from "/" to the painted menu, in an empty paragraph of the same document.
    const slash: number[] = [];
    for (let i = 0; i < SLASH_RUNS; i++) {
      await app.evaluate(`(async () => {
        const editor = __editor();
        // A new empty paragraph after a paragraph near the middle (never in a table, where "/" opens nothing).
        let after = 0;
        editor.state.doc.forEach((node, offset, index) => { if (index === Math.floor(editor.state.doc.childCount / 3) + ${i}) after = offset + node.nodeSize; });
        editor.chain().insertContentAt(after, { type: 'paragraph' }).focus(after + 1).run();
        await __frame();
        window.__slashStart = null;
        document.addEventListener('beforeinput', () => (window.__slashStart = performance.now()), { once: true, capture: true });
        return true;
      })()`);
      await app.client.Input.insertText({ text: '/' });
      slash.push(
        await app.evaluate<number>(`(async () => {
          const shown = () => { const menu = document.querySelector('[data-testid=suggestion-menu-slash]'); return !!menu && menu.style.visibility !== 'hidden' && menu.querySelectorAll('[role=option]').length > 0; };
          await __until(shown);
          await __frame();
          return performance.now() - window.__slashStart;
        })()`),
      );
      await app.press('Escape', 'Escape', 27);
      await app.evaluate(`(() => { __editor().commands.deleteRange({ from: __editor().state.selection.from - 1, to: __editor().state.selection.from }); return true; })()`);
    }
    report('slash menu, "/" to the painted menu', slash);

    // A pasted 5 MB image: from the paste to the painted image, sealed into the vault on the way.
    const image = noisyPng(IMAGE_BYTES);
    await app.evaluate(`(() => { window.__image = Uint8Array.from(atob(${JSON.stringify(image.toString('base64'))}), (c) => c.charCodeAt(0)); return true; })()`);
    const pasted: number[] = [];
    for (let i = 0; i < PASTE_RUNS; i++) {
      pasted.push(
        await app.evaluate<number>(`(async () => {
          const editor = __editor();
          editor.commands.focus(3);
          const before = document.querySelectorAll('.ProseMirror .image-block img').length;
          const data = new DataTransfer();
          data.items.add(new File([window.__image], 'noise.png', { type: 'image/png' }));
          const start = performance.now();
          editor.view.dom.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
          await __until(() => [...document.querySelectorAll('.ProseMirror .image-block img')].filter((img) => img.naturalWidth > 0).length > before);
          await __frame();
          return performance.now() - start;
        })()`),
      );
    }
    report(`paste a ${(image.length / 1024 / 1024).toFixed(1)} MB image, to the painted image`, pasted);
  } finally {
    await app.stop();
    display.stop();
  }
}

await main();
