// The editor's shortcuts that are also menu shortcuts, pressed on the real
// keyboard in the desktop window: inside the editor the editor's meaning wins
// (Ctrl+Shift+R aligns right, Ctrl+Shift+H highlights), in both languages of
// the menu, and the menu keys the editor leaves alone still run their command
// from there, a reload refused during a critical operation and saving the
// typing first otherwise.
import { describe, expect, it } from 'vitest';
import { type DesktopApp, pageInvoke } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { createVaultThroughScreens } from './vaultWorkspace';

const PASSWORD = 'editor keys e2e password';
const REASON = 'Uploading vault';
const editor = `document.querySelector('[data-testid=document-editor] .ProseMirror')`;

const prelude = `
  window.__store = (name) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get(name);
  window.__zoom = () => parseFloat(document.documentElement.style.zoom || '1');
  window.__marker = 'this page';
  true`;

describe('editor shortcuts against the menu shortcuts in the desktop app', () => {
  const session = useDesktopSession('Editor Keys Vault');
  let app: DesktopApp;

  const invoke = <T>(command: string, args: object = {}) => app.evaluate<T>(`__e2eInvoke(${JSON.stringify(command)}, ${JSON.stringify(args)})`);
  const settle = () => new Promise((done) => setTimeout(done, 500));
  const samePage = () => app.evaluate<string | undefined>('window.__marker');

  /** A new paragraph at the end of the document, typed on the keyboard, the caret still in it. */
  async function typeParagraph(text: string) {
    await app.evaluate(`${editor}.editor.commands.focus('end'); true`);
    await app.pressKeys('Return');
    await app.client.Input.insertText({ text });
    await app.waitUntil('the typing in the editor', `${editor}.textContent.includes(${JSON.stringify(text)})`);
  }

  // Once the document's content is in: typing into the editor before that would lose the focus to the loading.
  const welcomeShown = `(${editor}?.textContent ?? '').includes('Zarel') && !!__store('files').currentFile`;

  const paragraphOf = (text: string) =>
    `[...${editor}.querySelectorAll('p')].find((p) => p.textContent.includes(${JSON.stringify(text)}))`;

  async function expectEditorKeysWin(text: string) {
    await typeParagraph(text);
    await app.pressKeys('ctrl+shift+r');
    await app.waitUntil('the paragraph aligned right', `${paragraphOf(text)}?.style.textAlign === 'right'`);
    await app.pressKeys('shift+Home');
    await app.pressKeys('ctrl+shift+h');
    await app.waitUntil('the paragraph highlighted', `!!${paragraphOf(text)}?.querySelector('mark')`);
    await settle();
    expect(await samePage(), 'no reload').toBe('this page');
    expect(await app.evaluate<string>(`document.visibilityState`), 'not hidden').toBe('visible');
    expect(await app.evaluate<boolean>(`${editor}.contains(document.activeElement)`), 'focus kept').toBe(true);
  }

  it('gives the editor its own keys, and the menu the keys the editor leaves unused', async () => {
    app = await session.launch();
    await createVaultThroughScreens(app, session.workspace.vaultDir, PASSWORD);
    await app.evaluate(pageInvoke);
    await app.evaluate(prelude);
    await app.click('nav-notes');
    await app.waitUntil('the welcome document in the editor', welcomeShown);

    await expectEditorKeysWin('aligned in the Chinese menu');

    // Keys the editor does not use reach the menu from inside it.
    await app.pressKeys('ctrl+equal');
    await app.waitUntil('zoom in from the editor', '__zoom() === 1.1');
    await app.pressKeys('ctrl+0');
    await app.waitUntil('zoom reset from the editor', '__zoom() === 1');

    // A reload from the editor is refused during a critical operation...
    await invoke('set_critical_operation_active', { active: true, reason: REASON });
    const mark = await app.evaluate<number>('window.__e2eEvents.length');
    for (const keys of ['ctrl+r', 'ctrl+shift+r']) await app.pressKeys(keys);
    await app.waitUntil('the reloads refused', `window.__e2eEvents.slice(${mark}).filter((e) => e.name === 'critical-operation-blocked').length === 1`);
    await settle();
    const blocked = await app.evaluate<{ name: string; payload: unknown }[]>(`window.__e2eEvents.slice(${mark}).filter((e) => e.name !== 'window-resized')`);
    // Ctrl+Shift+R stayed the editor's: only Ctrl+R asked for a reload.
    expect(blocked).toEqual([{ name: 'critical-operation-blocked', payload: { action: 'reload', reason: REASON } }]);
    expect(await samePage()).toBe('this page');
    await invoke('set_critical_operation_active', { active: false, reason: null });

    // ...and otherwise saves the typing first.
    const typed = 'typed just before Ctrl+R';
    await typeParagraph(typed);
    const documentId = await app.evaluate<string>(`__store('files').currentFile.id`);
    await app.pressKeys('ctrl+r');
    await app.waitUntil('the page loaded anew', `!!document.querySelector('#app')?.children.length && !window.__marker`);
    await app.evaluate(pageInvoke);
    await app.evaluate(prelude);
    await app.waitUntil('the unlock screen', `location.hash === '#/unlock-vault'`);
    await app.type('unlock-password', PASSWORD);
    await app.click('unlock-submit');
    await app.waitUntil('the dashboard', `location.hash === '#/dashboard'`);
    expect(await app.evaluate<string>(`__store('files').loadContent(${JSON.stringify(documentId)})`)).toContain(typed);

    // The menu built again in English keeps the editor's keys the editor's.
    await app.chooseOption('language-select', 'en-US');
    await app.waitUntil('the host to hold the language', `__e2eInvoke('store_get_value', { key: 'zarel-language' }).then((v) => v === 'en-US')`);
    await app.click('nav-notes');
    await app.waitUntil('the document list', `[...document.querySelectorAll('[data-testid=tree-row]')].some((row) => row.textContent.includes('Zarel'))`);
    await app.evaluate(`[...document.querySelectorAll('[data-testid=tree-row]')].find((row) => row.textContent.includes('Zarel')).click(); true`);
    await app.waitUntil('the welcome document in the editor', `${welcomeShown} && ${editor}.textContent.includes(${JSON.stringify(typed)})`);
    await expectEditorKeysWin('aligned in the English menu');

    // Outside the editor the menu's keys are the menu's.
    await app.evaluate(`document.activeElement.blur(); document.querySelector('[data-testid=nav-dashboard]').focus(); true`);
    await app.pressKeys('ctrl+shift+h');
    await app.waitUntil('the window hidden by Hide Others', `document.visibilityState === 'hidden'`);
    await invoke('run_app_command', { command: 'show-all' });
    await app.waitUntil('the window back', `document.visibilityState === 'visible'`);
  });
});
