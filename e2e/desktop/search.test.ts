import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { artifactsDir, type DesktopApp } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { createVaultThroughScreens } from './vaultWorkspace';

const PASSWORD = 'search e2e password';

const present = (testId: string) => `!!document.querySelector('[data-testid=${testId}]')`;
const editorText = `document.querySelector('[data-testid=document-editor] .ProseMirror')?.textContent ?? ''`;
const prelude = `
  window.__app = document.querySelector('#app').__vue_app__;
  window.__store = (name) => window.__app.config.globalProperties.$pinia._s.get(name);
  window.__route = () => window.__app.config.globalProperties.$router.currentRoute.value.fullPath;
  true`;
const lines = `[...document.querySelectorAll('[data-testid=global-search-line]')].map((line) => line.textContent.replace(/\\s+/g, ' ').trim())`;
const marks = `[...document.querySelectorAll('[data-testid=global-search-line] mark')].map((mark) => mark.textContent)`;

describe('global search in the desktop app', () => {
  let app: DesktopApp | undefined;
  const session = useDesktopSession('Search Vault');
  const { workspace, launch } = session;

  /** Types a query as the user would and waits for its results to settle. */
  async function query(running: DesktopApp, text: string): Promise<void> {
    await running.evaluate(`(() => { const field = document.querySelector('[data-testid=global-search-input]'); field.value = ''; field.dispatchEvent(new Event('input')); field.focus(); return true; })()`);
    await running.client.Input.insertText({ text });
    await running.waitUntil('the search to settle', `!${present('global-search-searching')} && (${present('global-search-summary')} || ${present('global-search-empty')})`);
  }

  it('finds documents and items from the title bar and the shortcut, and opens what is chosen in its view', async () => {
    app = await launch();
    await createVaultThroughScreens(app, workspace.vaultDir, PASSWORD);
    await app.evaluate(prelude);
    // Three documents with something to find, one of them in the trash, and a workspace item.
    await app.evaluate(`(async () => {
      const files = __store('files');
      const body = (text) => JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text }] }] });
      const deploy = await files.createFile('Deploy runbook', 'root_notes');
      await files.updateFileContent(deploy.id, body('Run the Zebra-Deploy with a+b flags'));
      const tip = await files.createFile('Shell tip', 'root_snippets');
      await files.updateFileContent(tip.id, body('zebra-deploy <script>alert(1)</script> in one line'));
      const old = await files.createFile('Old plan', 'root_notes');
      await files.updateFileContent(old.id, body('the old ZEBRA-DEPLOY plan'));
      await files.moveToTrash(old.id);
      const workspace = __store('devWorkspace');
      await workspace.init();
      workspace.setWorkspaceScope('personal');
      await workspace.addItemToCurrentContext({ name: 'Zebra-Deploy staging account', type: 'account', fields: { username: 'ops' } });
      return true;
    })()`);

    await app.click('titlebar-search');
    await app.waitUntil('the search dialog', present('global-search'));
    expect(await app.evaluate<boolean>(`document.activeElement?.dataset.testid === 'global-search-input'`)).toBe(true);
    expect(await app.textOf('global-search-hint')).toBe('输入关键词开始搜索');

    await query(app, 'zebra-deploy');
    expect(await app.evaluate<string[]>(`[...document.querySelectorAll('[data-testid=global-search-file] .result-name')].map((n) => n.textContent)`)).toEqual([
      'Deploy runbook',
      'Shell tip',
      'Old plan',
    ]);
    expect(await app.evaluate<string[]>(lines)).toEqual([
      '1:Run the Zebra-Deploy with a+b flags',
      '1:zebra-deploy <script>alert(1)</script> in one line',
      '1:the old ZEBRA-DEPLOY plan',
    ]);
    // Every case as written is marked; the document's markup is text, never elements.
    expect(await app.evaluate<string[]>(marks)).toEqual(['Zebra-Deploy', 'zebra-deploy', 'ZEBRA-DEPLOY']);
    expect(await app.evaluate<number>(`document.querySelectorAll('[data-testid=global-search] script').length`)).toBe(0);
    expect(await app.evaluate<string[]>(`[...document.querySelectorAll('[data-testid=global-search-item] .result-name')].map((n) => n.textContent)`)).toEqual([
      'Zebra-Deploy staging account',
    ]);
    expect(await app.textOf('global-search-summary')).toContain('找到 3 个文件中的 3 个匹配');
    await app.pageScreenshot(join(artifactsDir, 'search-results.png'));

    await query(app, 'a+b');
    expect(await app.evaluate<string[]>(marks)).toEqual(['a+b']);
    await query(app, 'nothing like this');
    expect(await app.textOf('global-search-empty')).toBe('未找到相关结果');

    // Escape closes; opening again starts empty.
    await app.evaluate(`document.querySelector('[data-testid=global-search-input]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
    await app.waitUntil('the dialog to close', `!${present('global-search')}`);

    // Ctrl+Shift+F from the page opens it too.
    await app.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', key: 'F', code: 'KeyF', windowsVirtualKeyCode: 70, modifiers: 2 | 8 });
    await app.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'F', code: 'KeyF', windowsVirtualKeyCode: 70, modifiers: 2 | 8 });
    await app.waitUntil('the dialog from the shortcut', present('global-search'));
    expect(await app.evaluate<string>(`document.querySelector('[data-testid=global-search-input]').value`)).toBe('');
    expect(await app.textOf('global-search-hint')).toBe('输入关键词开始搜索');

    // A trashed document opens in the trash.
    await query(app, 'old zebra');
    await app.evaluate(`document.querySelector('[data-testid=global-search-file]').click()`);
    await app.waitUntil('the trash view', `__route() === '/trash'`);
    await app.waitUntil('the trashed document', `${editorText}.includes('the old ZEBRA-DEPLOY plan')`);

    // A snippet opens in the snippets, over the document the view showed last.
    await app.evaluate(`window.dispatchEvent(new CustomEvent('zarel-open-search'))`);
    await query(app, 'in one line');
    await app.evaluate(`document.querySelector('[data-testid=global-search-file]').click()`);
    await app.waitUntil('the snippets view', `__route() === '/docs/snippets'`);
    await app.waitUntil('the snippet', `${editorText}.includes('in one line')`);
    await app.pageScreenshot(join(artifactsDir, 'search-opened-snippet.png'));

    // An item opens in its space with its details.
    await app.click('titlebar-search');
    await query(app, 'staging account');
    await app.evaluate(`document.querySelector('[data-testid=global-search-item]').click()`);
    await app.waitUntil('the workspace page', `__route().startsWith('/dev-workspace')`);
    await app.waitUntil('the item details', `document.body.textContent.includes('Zebra-Deploy staging account') && ${present('item-detail-edit')}`);
    expect(await app.evaluate<string>(`__store('devWorkspace').currentWorkspaceScope`)).toBe('personal');

    // A query that hits many documents shows them a page at a time.
    await app.evaluate(`(async () => {
      const files = __store('files');
      const body = JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: 'bulk-word here' }] }] });
      for (let i = 0; i < 60; i++) {
        const note = await files.createFile('Bulk ' + i, 'root_notes');
        await files.updateFileContent(note.id, body);
      }
      return true;
    })()`);
    await app.click('titlebar-search');
    await query(app, 'bulk-word');
    expect(await app.textOf('global-search-summary')).toContain('找到 60 个文件中的 60 个匹配');
    expect(await app.evaluate<number>(`document.querySelectorAll('[data-testid=global-search-file]').length`)).toBe(50);
    await app.click('global-search-more');
    await app.waitUntil('all 60 results', `document.querySelectorAll('[data-testid=global-search-file]').length === 60`);
    expect(await app.evaluate<boolean>(present('global-search-more'))).toBe(false);
    await app.click('global-search-close');

    // Locked, the title bar keeps only its window controls: no search.
    await app.click('sidebar-lock');
    await app.waitUntil('the unlock screen', `__route() === '/unlock-vault'`);
    expect(await app.evaluate<boolean>(present('titlebar-search'))).toBe(false);
  });
});
