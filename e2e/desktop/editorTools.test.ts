// The editor's tools in the real app, with the mouse and the keyboard as a
// user has them: a table's handles and menus (a merged cell among its
// cells), the slash menu walked with the arrow keys, the formatting bubble
// and the block menu; each photographed in both languages and both themes.
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { artifactsDir, type DesktopApp } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { createVaultThroughScreens } from './vaultWorkspace';

const PASSWORD = 'editor tools e2e password';
const LOOKS = [
  ['zh-CN', 'light'],
  ['zh-CN', 'dark'],
  ['en-US', 'light'],
  ['en-US', 'dark'],
] as const;

const editorOf = `document.querySelector('[data-testid=document-editor] .ProseMirror').editor`;
/** An empty paragraph at the end of the document, with the cursor in it once the editor has the focus. */
const newParagraphAtEnd = `(async () => {
  const editor = ${editorOf};
  const end = editor.state.doc.content.size;
  editor.chain().insertContentAt(end, { type: 'paragraph' }).setTextSelection(end + 1).focus().run();
  while (document.activeElement !== editor.view.dom) await new Promise((done) => requestAnimationFrame(done));
  return true;
})()`;
const frame = `new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))`;

const cell = (text: string, extra: Record<string, unknown> = {}, header = false) => ({
  type: header ? 'tableHeader' : 'tableCell',
  attrs: { colspan: 1, rowspan: 1, colwidth: [110], ...extra },
  content: [{ type: 'paragraph', content: [{ type: 'text', text }] }],
});
const DOCUMENT = {
  type: 'doc',
  content: [
    { type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text: 'Release checklist' }] },
    { type: 'paragraph', content: [{ type: 'text', text: 'Owners and dates for the coming release, reviewed every Monday.' }] },
    {
      type: 'table',
      content: [
        { type: 'tableRow', content: [cell('Task', {}, true), cell('Owner', {}, true), cell('Due', {}, true)] },
        { type: 'tableRow', content: [cell('Freeze the branch and tag the candidate', { colspan: 2, colwidth: [110, 110] }), cell('Mon')] },
        { type: 'tableRow', content: [cell('Smoke tests'), cell('QA', { backgroundColor: '#e7f5ed' }), cell('Tue')] },
        { type: 'tableRow', content: [cell('Notes'), cell('Docs'), cell('Wed', { textAlign: 'right' })] },
      ],
    },
    { type: 'paragraph', content: [{ type: 'text', text: 'Anything else goes below.' }] },
  ],
};

async function mouse(app: DesktopApp, type: 'mouseMoved' | 'click', x: number, y: number): Promise<void> {
  await app.client.Input.dispatchMouseEvent({ type: 'mouseMoved', x, y });
  if (type === 'click') {
    await app.client.Input.dispatchMouseEvent({ type: 'mousePressed', x, y, button: 'left', clickCount: 1 });
    await app.client.Input.dispatchMouseEvent({ type: 'mouseReleased', x, y, button: 'left', clickCount: 1 });
  }
}

async function centreOf(app: DesktopApp, selector: string): Promise<{ x: number; y: number }> {
  await app.waitUntil(selector, `!!document.querySelector(${JSON.stringify(selector)})`);
  return app.evaluate(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; })()`);
}

describe('the editor tools in the desktop app', () => {
  let app: DesktopApp;
  const session = useDesktopSession('Editor Tools Vault');

  it('works the table, slash, bubble and block menus with mouse and keys, in both languages and themes', async () => {
    app = await session.launch();
    await createVaultThroughScreens(app, session.workspace.vaultDir, PASSWORD);
    await app.click('nav-notes');
    await app.waitUntil('the welcome text', `(document.querySelector('[data-testid=document-editor] .ProseMirror')?.textContent ?? '').includes('Zarel')`);
    await app.evaluate(`(() => { ${editorOf}.commands.setContent(${JSON.stringify(DOCUMENT)}, { emitUpdate: true }); return true; })()`);
    await app.waitUntil('the table', `!!document.querySelector('.ProseMirror table')`);

    for (const [language, theme] of LOOKS) {
      const look = `${language === 'zh-CN' ? 'zh' : 'en'}-${theme}`;
      await app.chooseOption('language-select', language);
      await app.chooseOption('theme-select', theme);
      await app.waitUntil(`${language} ${theme}`, `document.documentElement.lang === '${language}' && document.documentElement.dataset.theme === '${theme}'`);

      // The table with its merged cell and the handles of the hovered row; then the row's menu, a submenu open.
      const merged = await centreOf(app, '.ProseMirror td[colspan="2"]');
      await mouse(app, 'mouseMoved', merged.x, merged.y);
      const handle = await centreOf(app, '[data-testid=table-row-handle]');
      await app.evaluate(frame);
      await app.pageScreenshot(join(artifactsDir, `editor-table-${look}.png`));
      await mouse(app, 'click', handle.x, handle.y);
      await app.waitUntil('the row menu', `!!document.querySelector('[data-testid=table-menu-row]')`);
      expect(await app.evaluate<boolean>(`document.querySelector('[data-testid=menu-moveRowUp]').disabled`), 'nothing moves into the header row').toBe(true);
      const background = await centreOf(app, '[data-testid=menu-background]');
      await mouse(app, 'mouseMoved', background.x, background.y);
      await app.waitUntil('the palette', `!!document.querySelector('[data-testid=submenu-background]')`);
      await app.evaluate(frame);
      await app.pageScreenshot(join(artifactsDir, `editor-table-menu-${look}.png`));
      // A click elsewhere closes it: in the editor, below the text.
      const below = await centreOf(app, '[data-testid=statistics]');
      await mouse(app, 'click', below.x, below.y - 40);
      await app.waitUntil('the menu to close', `!document.querySelector('[data-testid=table-menu-row]')`);

      // The slash menu, walked with the keys: the third item is a heading in both languages' order.
      await app.evaluate(newParagraphAtEnd);
      await app.client.Input.insertText({ text: '/' });
      await app.waitUntil('the slash menu', `!!document.querySelector('[data-testid=suggestion-menu-slash] [role=option]')`);
      await app.press('ArrowDown', 'ArrowDown', 40);
      await app.evaluate(frame);
      await app.pageScreenshot(join(artifactsDir, `editor-slash-menu-${look}.png`));
      await app.press('Escape', 'Escape', 27);
      await app.waitUntil('the slash menu to close', `!document.querySelector('[data-testid=suggestion-menu-slash]')`);
      await app.press('Backspace', 'Backspace', 8);

      // The bubble menu over a selection of the paragraph.
      await app.evaluate(`(() => { const editor = ${editorOf}; editor.chain().focus().setTextSelection({ from: 21, to: 31 }).run(); return true; })()`);
      await app.waitUntil('the bubble menu', `getComputedStyle(document.querySelector('[data-testid=bubble-menu]')).visibility === 'visible'`);
      await app.evaluate(frame);
      await app.pageScreenshot(join(artifactsDir, `editor-bubble-menu-${look}.png`));

      // The block menu of the heading (with the selection collapsed, the bubble no longer covers its handle).
      await app.evaluate(`(() => { ${editorOf}.commands.setTextSelection(3); return true; })()`);
      await app.waitUntil('the bubble menu to go', `!document.querySelector('[data-testid=bubble-menu]')?.isConnected || getComputedStyle(document.querySelector('[data-testid=bubble-menu]')).visibility !== 'visible'`);
      const heading = await centreOf(app, '.ProseMirror h2');
      await mouse(app, 'mouseMoved', heading.x, heading.y);
      const grip = await centreOf(app, '[data-testid=block-grip]');
      await mouse(app, 'click', grip.x, grip.y);
      await app.waitUntil('the block menu', `!!document.querySelector('[data-testid=block-menu]')`);
      const color = await centreOf(app, '[data-testid=menu-block-color]');
      await mouse(app, 'mouseMoved', color.x, color.y);
      await app.waitUntil('the colour submenu', `!!document.querySelector('[data-testid=submenu-block-color]')`);
      await app.evaluate(frame);
      await app.pageScreenshot(join(artifactsDir, `editor-block-menu-${look}.png`));
      const away = await centreOf(app, '[data-testid=statistics]');
      await mouse(app, 'click', away.x, away.y - 40);
      await app.waitUntil('the block menu to close', `!document.querySelector('[data-testid=block-menu]')`);

      // The toolbar keeps to two rows in the 1200 px window; the rest is behind "More", and works from its panel.
      const rows = `new Set([...document.querySelectorAll('[data-testid=editor-toolbar] .editor-tool')].filter((tool) => tool.offsetParent).map((tool) => Math.round(tool.getBoundingClientRect().top))).size`;
      expect(await app.evaluate<number>(rows)).toBe(2);
      const panelShown = `getComputedStyle(document.querySelector('[data-testid=tool-overflow]')).display !== 'none'`;
      const more = await centreOf(app, '[data-testid=tool-more]');
      await mouse(app, 'click', more.x, more.y);
      await app.waitUntil('the panel of More', panelShown);
      await app.evaluate(frame);
      await app.pageScreenshot(join(artifactsDir, `editor-toolbar-more-${look}.png`));
      const rules = `${editorOf}.getJSON().content.filter((node) => node.type === 'horizontalRule').length`;
      const before = await app.evaluate<number>(rules);
      const rule = await centreOf(app, '[data-testid=tool-horizontal-rule]');
      await mouse(app, 'click', rule.x, rule.y);
      await app.waitUntil('a rule inserted from the panel, and the panel closed', `${rules} === ${before + 1} && !(${panelShown})`);
      await app.evaluate(`${editorOf}.commands.undo()`);
    }

    // Enter on the highlighted slash item runs it: ArrowDown twice from "Image" reaches "Callout".
    await app.evaluate(newParagraphAtEnd);
    await app.client.Input.insertText({ text: '/' });
    await app.waitUntil('the slash menu', `!!document.querySelector('[data-testid=suggestion-menu-slash] [role=option]')`);
    await app.press('ArrowDown', 'ArrowDown', 40);
    await app.press('ArrowDown', 'ArrowDown', 40);
    await app.waitUntil('the callout highlighted', `document.querySelector('[data-testid=suggestion-menu-slash] .highlighted')?.dataset.testid === 'slash-callout'`);
    await app.press('Enter', 'Enter', 13);
    await app.waitUntil('a callout', `${editorOf}.getJSON().content.some((node) => node.type === 'callout')`);

    // Ctrl+Shift+R in the editor aligns right, and the page stays (no reload over the typing).
    await app.evaluate(`(() => { window.__stillHere = true; ${editorOf}.commands.focus(25); return true; })()`);
    await app.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', key: 'R', code: 'KeyR', windowsVirtualKeyCode: 82, modifiers: 2 | 8 });
    await app.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'R', code: 'KeyR', windowsVirtualKeyCode: 82, modifiers: 2 | 8 });
    await app.waitUntil('the paragraph aligned right', `${editorOf}.getJSON().content[1].attrs.textAlign === 'right'`);
    expect(await app.evaluate<boolean>('window.__stillHere === true')).toBe(true);
  });
});
