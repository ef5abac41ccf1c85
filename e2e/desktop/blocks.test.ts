// The custom blocks in the real desktop app, used as a user would: a secret
// chip put in from the toolbar, typed into and sealed (nothing of it on disk),
// copied to the X clipboard as a secret by its button and by Ctrl+C, locked
// after a restart and opened again; a code block whose line numbers stand
// level with its lines at the chosen size, drawn once when its document
// opens, its settings kept.
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { fileHolding } from '../../web/runtime/testing/fileScan';
import { artifactsDir, type DesktopApp, waitFor } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { reachableTexts } from './heapSnapshot';
import { createVaultThroughScreens } from './vaultWorkspace';
import { clipboardTargets, readClipboard, takeClipboard } from './xClipboard';

const PASSWORD = 'blocks e2e password';
const MARKER = 'chip-typed-V9k3';
const NOTE = 'Blocks';

const row = (name: string) => `document.querySelector(${JSON.stringify(`[data-testid=tree-row][data-name=${JSON.stringify(name)}]`)})`;
const editor = `document.querySelector('[data-testid=document-editor] .ProseMirror').editor`;
const saveStatus = `document.querySelector('[data-testid=save-status]')?.dataset.status`;
const chipState = `document.querySelector('[data-testid=document-editor] [data-testid=secret-chip]')?.dataset.state`;
const chipEditor = `document.querySelector('[data-testid=secret-chip-editor] .ProseMirror')`;

/** Where the gutter's numbers and the code's lines fall, and the sizes they are drawn in. */
const codeLayout = `(() => {
  const block = document.querySelector('[data-testid=document-editor] [data-testid=code-block]');
  const numbers = [...block.querySelectorAll('[data-testid=code-block-gutter] span')].map((span) => span.getBoundingClientRect());
  const code = block.querySelector('pre code');
  const range = document.createRange();
  range.selectNodeContents(code);
  const lines = [...new Set([...range.getClientRects()].map((rect) => Math.round(rect.top)))];
  return {
    numberTops: numbers.map((rect) => Math.round(rect.top)),
    lineTops: lines,
    numberSize: getComputedStyle(block.querySelector('[data-testid=code-block-gutter]')).fontSize,
    codeSize: getComputedStyle(code).fontSize,
  };
})()`;

const WELCOME = '欢迎使用 Zarel';

/** One app and one vault per part: a failure in one leaves the other's vault untouched. */
function useBlocksApp(vaultName: string) {
  const session = useDesktopSession(vaultName);
  const state: { app?: DesktopApp } = {};

  async function openNote(): Promise<void> {
    const app = state.app!;
    await app.click('nav-notes');
    await app.waitUntil('the note', `!!${row(NOTE)}`);
    await app.evaluate(`${row(NOTE)}.click()`);
    await app.waitUntil('the note in the editor', `${editor}?.getText().includes('Deploy')`);
  }

  return {
    session,
    state,
    openNote,
    /** A new vault holding the note: a line to put a secret after, and a code block of three lines. */
    async start(): Promise<DesktopApp> {
      const app = (state.app = await session.launch());
      await createVaultThroughScreens(app, session.workspace.vaultDir, PASSWORD);
      await app.click('nav-notes');
      // The sample documents are written once the vault exists, and the welcome one opened: after that, the note is the user's to open.
      await app.waitUntil('the welcome text', `${editor}?.getText().includes('Zarel')`);
      await app.evaluate(`(async () => {
        const files = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('files');
        const note = await files.createFile(${JSON.stringify(NOTE)}, 'root_notes');
        await files.updateFileContent(note.id, JSON.stringify({ type: 'doc', content: [
          { type: 'paragraph', content: [{ type: 'text', text: 'Deploy password: ' }] },
          { type: 'codeBlock', attrs: { language: 'bash' }, content: [{ type: 'text', text: 'ssh deploy@staging\\ncd /srv/app\\nsystemctl restart app' }] },
        ] }));
        return true; })()`);
      await openNote();
      return app;
    },
    /** Quits and starts the app again, unlocked, on the note. */
    async restart(): Promise<DesktopApp> {
      await state.app!.stop();
      const app = (state.app = await session.launch());
      await app.type('unlock-password', PASSWORD);
      await app.click('unlock-submit');
      await app.waitUntil('the console', `!!document.querySelector('[data-testid=nav-notes]')`, 120_000);
      await openNote();
      return app;
    },
  };
}

describe('a secret chip in the desktop app', () => {
  const blocks = useBlocksApp('Chip Vault');

  it('seals what is typed, copies it as a secret, and is locked after a restart', { timeout: 300_000 }, async () => {
    let app = await blocks.start();
    // From the toolbar, at the end of the first line: the chip opens empty with the keyboard, ready for its secret.
    await app.evaluate(`${editor}.chain().focus().setTextSelection(18).run()`);
    await app.click('tool-secret-block');
    await app.waitUntil('the chip open with the keyboard', `!!${chipEditor} && document.activeElement === ${chipEditor}`);
    await app.evaluate(`new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))`);
    await app.client.Input.insertText({ text: MARKER });
    await app.waitUntil('the seal', `!!${editor}.getJSON().content[0].content.find((node) => node.type === 'secretBlock')?.attrs.ciphertext`);
    await app.waitUntil('the autosave', `${saveStatus} === 'saved'`, 30_000);
    await blocks.session.display().screenshot(join(artifactsDir, 'blocks-secret-chip-open-zh.png'));

    await app.click('secret-chip-copy');
    const display = blocks.session.display();
    expect(await waitFor('the secret on the clipboard', async () => ((await readClipboard(display)) === MARKER ? true : undefined))).toBe(true);
    expect(await clipboardTargets(display)).toContain('x-kde-passwordManagerHint');
    // Ctrl+C on the chip's text goes the same way, not through the page's own clipboard.
    const other = await takeClipboard(display, 'something else');
    await app.evaluate(`${chipEditor}.editor.chain().focus().selectAll().run()`);
    await app.pressKeys('ctrl+c');
    expect(await waitFor('the secret copied by Ctrl+C', async () => ((await readClipboard(display)) === MARKER ? true : undefined))).toBe(true);
    expect(await clipboardTargets(display)).toContain('x-kde-passwordManagerHint');
    other.kill();

    await app.stop();
    expect(await fileHolding(blocks.session.workspace.vaultDir, MARKER)).toBeUndefined();

    app = await blocks.restart();
    await app.waitUntil('the chip locked', `${chipState} === 'locked'`);
    expect(await app.evaluate<string>(`document.querySelector('[data-testid=document-editor]').innerHTML`)).not.toContain(MARKER);
    // The password was just given to unlock: within its window the chip opens without asking.
    await app.click('secret-chip-unlock');
    await app.waitUntil('the chip open', `${chipEditor}?.editor?.getText() === ${JSON.stringify(MARKER)}`);
    expect(await app.evaluate<boolean>(`!!document.querySelector('[data-testid=password-prompt]')`)).toBe(false);
  });
});

describe('secrets in the desktop app once the vault is locked', () => {
  const blocks = useBlocksApp('Lock Vault');
  const VALUES = { credential: 'lock-cred-H3q', service: 'lock-svc-B8z', ai: 'lock-ai-N5k', chip: 'lock-chip-T6w' };
  /** What else the vault held in the clear: its password, typed into its screens and the prompt, and a note's code. */
  const ALSO_HELD = [PASSWORD, 'systemctl restart app'];
  const cardState = (name: string) => `document.querySelector('[data-testid=document-editor] [data-testid=${name}]')?.dataset.state`;

  /**
   * Runs an editor command at the end of the document, and waits for the editor to take the
   * keyboard: it does so a frame later, and what is typed into a block's field before then would
   * go into the document instead.
   */
  const atEnd = (command: string) =>
    `new Promise((done) => { ${editor}.chain().focus('end').${command}.run(); requestAnimationFrame(() => requestAnimationFrame(() => done(true))); })`;

  /** Locks from the sidebar; gives what of the vault's secrets and text something in the page still reaches. */
  async function lockAndLook(app: DesktopApp): Promise<string[]> {
    // Each value went into its block's field, not into the document's text.
    const documentText = await app.evaluate<string>(`JSON.stringify(${editor}.getJSON())`);
    expect(Object.values(VALUES).filter((value) => documentText.includes(value))).toEqual([]);
    await app.click('sidebar-lock');
    await app.waitUntil('the unlock screen', `!!document.querySelector('[data-testid=unlock-password]')`);
    return reachableTexts(app, [...Object.values(VALUES), ...ALSO_HELD]);
  }

  // The web engine keeps the fields typed into alive, the undo history the plugins of the last
  // editor that recorded a step, and an editor's view, once a block was selected, a listener on the
  // page: by then, what they reach must hold nothing of the vault.
  it('are held by nothing in the page, whichever block was typed into last', { timeout: 300_000 }, async () => {
    const app = await blocks.start();
    await app.evaluate(atEnd(`insertBlockPreset('credential:aws')`));
    await app.waitUntil('the credential card open', `${cardState('credential-card')} === 'open'`);
    await app.evaluate(`document.querySelectorAll('[data-testid=credential-card-edit]')[1].click()`);
    await app.type('password-prompt-input', PASSWORD);
    await app.click('password-prompt-confirm');
    await app.type('credential-edit-input', VALUES.credential);
    await app.click('credential-edit-save');
    await app.waitUntil('the value saved', `!document.querySelector('[data-testid=credential-edit]')`);
    for (const [preset, card, field, value] of [
      ['service:database', 'service-card', 'service-card-secret-input', VALUES.service],
      ['ai:openai', 'ai-card', 'ai-card-api-key', VALUES.ai],
    ] as const) {
      await app.evaluate(atEnd(`insertBlockPreset('${preset}')`));
      await app.waitUntil(`the ${card} revealed`, `${cardState(card)} === 'revealed'`);
      await app.type(field, value);
    }
    await app.evaluate(atEnd('insertSecretBlock()'));
    await app.waitUntil('the chip open with the keyboard', `document.activeElement === ${chipEditor}`);
    await app.client.Input.insertText({ text: VALUES.chip });
    await app.waitUntil('the seal', `!!${editor}.getJSON().content.flatMap((node) => node.content ?? []).find((node) => node.type === 'secretBlock')?.attrs.ciphertext`);
    expect(await lockAndLook(app)).toEqual([]);

    // Unlocked again, a service card's field is typed into last.
    await app.type('unlock-password', PASSWORD);
    await app.click('unlock-submit');
    await app.waitUntil('the console', `!!document.querySelector('[data-testid=nav-notes]')`, 120_000);
    await blocks.openNote();
    await app.click('service-card-reveal');
    await app.waitUntil('the service card revealed', `${cardState('service-card')} === 'revealed'`);
    await app.evaluate(`(() => { const field = document.querySelector('[data-testid=service-card-secret-input]'); field.focus(); field.setSelectionRange(field.value.length, field.value.length); })()`);
    await app.client.Input.insertText({ text: '-more' });
    expect(await lockAndLook(app)).toEqual([]);
  });
});

describe('a code block in the desktop app', () => {
  const blocks = useBlocksApp('Code Vault');

  it('is drawn once, its line numbers level with its lines at the chosen size, kept across a restart', { timeout: 300_000 }, async () => {
    let app = await blocks.start();
    // Drawn once: the block an editor shows first as the document opens is the one it still shows a moment later.
    await app.evaluate(`${row(WELCOME)}.click()`);
    await app.waitUntil('another document', `!${editor}?.getText().includes('Deploy')`);
    await app.evaluate(`(() => {
      const firstBlocks = new Map();
      window.__firstBlock = firstBlocks;
      window.__watchBlocks = new MutationObserver(() => {
        const shown = document.querySelector('[data-testid=document-editor] .ProseMirror');
        const block = shown?.querySelector('[data-testid=code-block]');
        if (block && !firstBlocks.has(shown)) firstBlocks.set(shown, block);
      });
      window.__watchBlocks.observe(document.body, { subtree: true, childList: true });
      ${row(NOTE)}.click();
      return true; })()`);
    await app.waitUntil('the code block', `window.__firstBlock.size > 0`);
    await app.evaluate(`new Promise((done) => setTimeout(() => requestAnimationFrame(() => done(true)), 500))`);
    expect(await app.evaluate<boolean>(`(() => {
      window.__watchBlocks.disconnect();
      const shown = document.querySelector('[data-testid=document-editor] .ProseMirror');
      return window.__firstBlock.get(shown) === shown.querySelector('[data-testid=code-block]');
    })()`)).toBe(true);

    await app.click('code-block-settings');
    for (let step = 0; step < 4; step++) await app.click('code-block-font-larger');
    await app.waitUntil('the larger size', `document.querySelector('[data-testid=code-block-font-size]').textContent === '18px'`);
    const layout = await app.evaluate<{ numberTops: number[]; lineTops: number[]; numberSize: string; codeSize: string }>(codeLayout);
    expect([layout.codeSize, layout.numberSize]).toEqual(['18px', '18px']);
    expect(layout.numberTops).toHaveLength(3);
    expect(layout.lineTops).toHaveLength(3);
    // Each number on its own line: the same spacing, and no further apart than a few pixels of the glyphs' boxes.
    const pitch = (tops: number[]) => tops.slice(1).map((top, index) => top - tops[index]!);
    pitch(layout.numberTops).forEach((step, index) => expect(Math.abs(step - pitch(layout.lineTops)[index]!)).toBeLessThanOrEqual(1));
    expect(Math.abs(layout.numberTops[0]! - layout.lineTops[0]!)).toBeLessThanOrEqual(4);
    await blocks.session.display().screenshot(join(artifactsDir, 'blocks-code-block-18px-zh.png'));

    app = await blocks.restart();
    await app.waitUntil('the code at its size', `getComputedStyle(document.querySelector('[data-testid=document-editor] [data-testid=code-block] pre code')).fontSize === '18px'`);
  });
});
