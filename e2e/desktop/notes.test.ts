import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { fileHolding, filesUnder } from '../../web/runtime/testing/fileScan';
import { artifactsDir, type DesktopApp, waitFor } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { createVaultThroughScreens } from './vaultWorkspace';
import { clipboardTargets, readClipboard } from './xClipboard';

const PASSWORD = 'notes e2e password';
const MARKER = 'zebra-marker-7Q2';
const NOTE = 'Marker Note.md';
const WELCOME = '欢迎使用 Zarel';

async function waitForFile(path: string): Promise<void> {
  for (let tries = 0; tries < 100 && !existsSync(path); tries++) await new Promise((done) => setTimeout(done, 100));
  expect(existsSync(path)).toBe(true);
}

const row = (name: string) =>
  `document.querySelector(${JSON.stringify(`[data-testid=tree-row][data-name=${JSON.stringify(name)}]`)})`;
const editorText = `document.querySelector('[data-testid=document-editor] .ProseMirror')?.textContent ?? ''`;
const saveStatus = `document.querySelector('[data-testid=save-status]')?.dataset.status`;

describe('notes in the desktop app', () => {
  let app: DesktopApp | undefined;
  const session = useDesktopSession('Notes Vault');
  const { workspace, launch } = session;
  const { vaultDir } = workspace;

  /** Types into the open document and checks the edit is still waiting for its autosave. */
  async function typeUnsaved(text: string): Promise<void> {
    await app!.evaluate(`document.querySelector('[data-testid=document-editor] .ProseMirror').focus()`);
    await app!.client.Input.insertText({ text });
    expect(await app!.evaluate<string>(saveStatus)).toBe('unsaved');
  }

  async function openRow(name: string, expectedText: string): Promise<void> {
    await app!.waitUntil(`row ${name}`, `!!${row(name)}`);
    await app!.evaluate(`${row(name)}.click()`);
    await app!.waitUntil(`the text of ${name}`, `${editorText}.includes(${JSON.stringify(expectedText)})`);
  }

  /** Clicks a button of a tree row by its test id (the row's buttons show on hover). */
  async function clickRowButton(name: string, testId: string): Promise<void> {
    await app!.waitUntil(`row ${name}`, `!!${row(name)}`);
    await app!.evaluate(`${row(name)}.querySelector('[data-testid=${testId}]').click()`);
  }

  /** Opens a row's menu from its "⋯" button and chooses an action. */
  async function chooseRowAction(name: string, action: string): Promise<void> {
    await clickRowButton(name, 'tree-more');
    await app!.click(`row-menu-${action}`);
  }

  it('writes a note that survives a restart sealed, goes to the trash and back, and exports as Markdown', async () => {
    app = await launch();
    await createVaultThroughScreens(app, vaultDir, PASSWORD);

    // The notes view opens the sample welcome document.
    await app.click('nav-notes');
    await app.waitUntil('the sample documents', `document.querySelectorAll('[data-testid=tree-row]').length > 0`);
    await app.waitUntil('a document to open', `!!document.querySelector('[data-testid=document-editor] .ProseMirror')`);
    // The welcome document opens while the samples are still being written: its text shows once it is there.
    await app.waitUntil('the welcome text', `${editorText}.includes('Zarel')`);
    await session.display().screenshot(join(artifactsDir, 'notes-console-zh.png'));

    // A new note starts in rename mode; naming it there renames the row and the title.
    await app.click('new-file');
    await app.waitUntil('the rename field', `document.activeElement?.dataset.testid === 'tree-rename-input'`);
    await app.evaluate(`(() => { const input = document.activeElement; input.value = ${JSON.stringify(NOTE)};
      input.dispatchEvent(new Event('input')); input.blur(); })()`);
    await app.waitUntil('the renamed row', `!!${row(NOTE)}`);
    await app.waitUntil('the title', `document.querySelector('[data-testid=document-title]').value === 'Marker Note'`);

    await app.waitUntil('the note in the editor', `!!document.querySelector('[data-testid=document-editor] .ProseMirror')`);
    await app.evaluate(`document.querySelector('[data-testid=document-editor] .ProseMirror').focus()`);
    await app.client.Input.insertText({ text: `Secret plan ${MARKER}` });
    expect(await app.evaluate<string>(saveStatus)).toBe('unsaved');
    await app.waitUntil('the autosave', `${saveStatus} === 'saved'`, 15_000);
    expect(await app.textOf('save-status')).toBe('已保存');
    await session.display().screenshot(join(artifactsDir, 'notes-editor-zh.png'));

    await app.stop();
    expect(await fileHolding(vaultDir, MARKER)).toBeUndefined();
    expect(await fileHolding(vaultDir, 'Marker Note')).toBeUndefined();

    app = await launch();
    await app.type('unlock-password', PASSWORD);
    await app.click('unlock-submit');
    await app.textOf('dashboard-title');
    await app.click('nav-notes');
    await app.waitUntil('the note row', `!!${row(NOTE)}`);
    await app.evaluate(`${row(NOTE)}.click()`);
    await app.waitUntil('the note text', `${editorText}.includes(${JSON.stringify(MARKER)})`);

    // Into the trash and back.
    await chooseRowAction(NOTE, 'delete');
    await app.click('confirm-ok');
    await app.waitUntil('the row to leave the notes', `!${row(NOTE)}`);
    await app.click('nav-trash');
    await app.waitUntil('the row in the trash', `!!${row(NOTE)}`);
    await chooseRowAction(NOTE, 'restore');
    await app.waitUntil('the trash to be empty of it', `!${row(NOTE)}`);
    await app.click('nav-notes');
    await app.waitUntil('the restored row', `!!${row(NOTE)}`);
    await app.evaluate(`${row(NOTE)}.click()`);
    await app.waitUntil('the restored text', `${editorText}.includes(${JSON.stringify(MARKER)})`);

    // Export through the host's save dialog, answered with a file in the test's folder.
    const exportPath = join(workspace.workDir, 'exported.md');
    workspace.answerDialog('export_file', exportPath);
    await app.click('export-markdown');
    await waitForFile(exportPath);
    expect(readFileSync(exportPath, 'utf8')).toBe(`Secret plan ${MARKER}`);

    // Copy for chat: HTML and its plain text on the X clipboard, as any program reads them.
    await app.click('copy-wechat');
    await waitFor('the copy on the clipboard', async () => ((await readClipboard(session.display()))?.includes(MARKER) ? true : undefined));
    expect(await clipboardTargets(session.display())).toContain('text/html');
    expect(await readClipboard(session.display(), 'text/html')).toMatch(new RegExp(`<p style="[^"]+">[^<]*${MARKER}`));
    expect(await clipboardTargets(session.display())).not.toContain('x-kde-passwordManagerHint');

    await app.chooseOption('language-select', 'en-US');
    await app.waitUntil('English texts', `document.querySelector('[data-testid=save-status]').textContent.trim() === 'Saved'`);
    expect(await app.textOf('view-title')).toBe('Docs');
    await session.display().screenshot(join(artifactsDir, 'notes-console-en.png'));
  });

  it('writes an edit still waiting for its autosave before switching documents, leaving the page and locking', async () => {
    // Continues in the unlocked app of the test above, with the marker note open.
    const welcome = '欢迎使用 Zarel';
    await typeUnsaved(' before-switch-1');
    await app!.evaluate(`${row(welcome)}.click()`);
    await app!.waitUntil('the welcome document', `document.querySelector('[data-testid=document-title]').value === ${JSON.stringify(welcome)}`);
    await typeUnsaved(' before-leave-2');
    await app!.click('nav-dashboard');
    await app!.textOf('dashboard-title');
    await app!.click('nav-notes');
    await openRow(NOTE, 'before-switch-1');
    await typeUnsaved(' before-lock-3');
    await app!.click('sidebar-lock');
    await app!.waitUntil('the unlock screen', `!!document.querySelector('[data-testid=unlock-password]')`);
    for (const marker of ['before-switch-1', 'before-leave-2', 'before-lock-3']) {
      expect(await fileHolding(vaultDir, marker)).toBeUndefined();
    }

    // The tree and bodies are read again from the vault after unlocking.
    await app!.type('unlock-password', PASSWORD);
    await app!.click('unlock-submit');
    await app!.textOf('dashboard-title');
    await app!.click('nav-notes');
    await openRow(NOTE, 'before-lock-3');
    expect(await app!.evaluate<string>(editorText)).toContain('before-switch-1');
    await openRow(welcome, 'before-leave-2');
  });

  it('opens a document the editor cannot hold read-only, with a notice, and never saves it', async () => {
    // Continues unlocked in the notes view. A body with a block this version does not know is
    // written the way a newer version would, through the files store of the running page.
    const unknownBody = JSON.stringify({
      type: 'doc',
      content: [{ type: 'paragraph', content: [{ type: 'text', text: 'future text' }] }, { type: 'hologram' }],
    });
    const id = await app!.evaluate<string>(`(async () => {
      const files = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('files');
      const node = files.files.find((n) => n.name === ${JSON.stringify(NOTE)});
      await files.updateFileContent(node.id, ${JSON.stringify(unknownBody)});
      return node.id; })()`);
    const docFile = join(vaultDir, 'docs', `d_${id}.enc`);
    await app!.evaluate(`${row('欢迎使用 Zarel')}.click()`);
    await openRow(NOTE, 'future text');
    expect(await app!.evaluate<string>(saveStatus)).toBe('readOnly');
    expect(await app!.textOf('read-only-notice')).toBe(
      'This document holds content this version cannot read. It is open read-only and will not be saved.',
    );
    expect(await app!.evaluate<string>(`document.querySelector('[data-testid=document-editor] .ProseMirror').contentEditable`)).toBe('false');
    await session.display().screenshot(join(artifactsDir, 'notes-read-only-en.png'));

    const sealed = readFileSync(docFile);
    await app!.evaluate(`document.querySelector('[data-testid=document-editor] .ProseMirror').focus()`);
    await app!.client.Input.insertText({ text: 'should not land' });
    await app!.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 's', code: 'KeyS', modifiers: 2, windowsVirtualKeyCode: 83 });
    await app!.evaluate(`${row('欢迎使用 Zarel')}.click()`);
    await app!.waitUntil('the welcome document', `document.querySelector('[data-testid=document-title]').value === '欢迎使用 Zarel'`);
    expect(readFileSync(docFile).equals(sealed)).toBe(true);
    await openRow(NOTE, 'future text');
    expect(await app!.evaluate<string>(editorText)).not.toContain('should not land');
  });

  it('saves at once on Ctrl+S', async () => {
    await openRow('欢迎使用 Zarel', 'Zarel');
    await typeUnsaved(' ctrl-s-5');
    const typedAt = Date.now();
    await app!.client.Input.dispatchKeyEvent({ type: 'keyDown', key: 's', code: 'KeyS', modifiers: 2, windowsVirtualKeyCode: 83 });
    await app!.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 's', code: 'KeyS', modifiers: 2, windowsVirtualKeyCode: 83 });
    await app!.waitUntil('the save', `${saveStatus} === 'saved'`);
    // Sooner than the quiet period would have saved it, and the text did not take the keystroke.
    expect(Date.now() - typedAt).toBeLessThan(3000);
    expect(await app!.evaluate<string>(editorText)).toContain('ctrl-s-5');
    expect(await app!.evaluate<string>(editorText)).not.toMatch(/ctrl-s-5s/);
  });

  it('writes an edit still waiting for its autosave when the window closes to the tray', async () => {
    await openRow('欢迎使用 Zarel', 'Zarel');
    await app!.evaluate(`(() => {
      window.__saves = [];
      const status = document.querySelector('[data-testid=save-status]');
      new MutationObserver(() => window.__saves.push({ status: status.dataset.status, visibility: document.visibilityState }))
        .observe(status, { attributes: true });
      return true; })()`);
    await typeUnsaved(' before-close-4');
    const typedAt = Date.now();
    await app!.click('titlebar-close');
    await app!.waitUntil('the write', `window.__saves.some((s) => s.status === 'saved')`);
    const saves = await app!.evaluate<Array<{ status: string; visibility: string }>>('window.__saves');
    // Written because the window went away, not by the timer of the quiet period.
    expect(saves.find((s) => s.status === 'saving')?.visibility).toBe('hidden');
    expect(Date.now() - typedAt).toBeLessThan(3000);
  });

  it('moves a note into a folder by drag and drop, and keeps it there after locking', async () => {
    const folder = '工作';
    // The page's own drag events, as the web view fires them for a mouse drag.
    await app!.evaluate(`(() => {
      const source = ${row(NOTE)};
      const target = ${row(folder)};
      const box = target.getBoundingClientRect();
      const dataTransfer = new DataTransfer();
      const fire = (element, type) => element.dispatchEvent(new DragEvent(type, {
        bubbles: true, cancelable: true, dataTransfer, clientX: box.left + 20, clientY: box.top + box.height / 2 }));
      fire(source, 'dragstart');
      fire(target, 'dragover');
      fire(target, 'drop');
      fire(source, 'dragend');
      return true; })()`);
    const order = `[...document.querySelectorAll('[data-testid=tree-row]')].sort((a, b) => a.offsetTop - b.offsetTop)
      .map((r) => r.dataset.name + '@' + r.dataset.depth)`;
    await app!.waitUntil('the note inside the folder', `${order}.join() .includes(${JSON.stringify(`${folder}@0,`)})
      && ${order}.indexOf(${JSON.stringify(`${NOTE}@1`)}) > ${order}.indexOf(${JSON.stringify(`${folder}@0`)})`);

    await app!.click('sidebar-lock');
    await app!.type('unlock-password', PASSWORD);
    await app!.click('unlock-submit');
    await app!.textOf('dashboard-title');
    await app!.click('nav-notes');
    await app!.waitUntil('the folder', `!!${row(folder)}`);
    expect(await app!.evaluate<string[]>(`${order}`)).toContain(`${NOTE}@1`);
  });

  /** A document's id, found through the files store of the running page. */
  const idOf = (name: string) =>
    app!.evaluate<string>(`document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s
      .get('files').files.find((n) => n.name === ${JSON.stringify(name)}).id`);

  it('writes a pending edit before hopping between the page views without waiting, and keeps it after locking', async () => {
    // Continues unlocked in the notes view (English); the page stays mounted through every hop.
    const docFile = join(vaultDir, 'docs', `d_${await idOf(WELCOME)}.enc`);
    const rounds: Array<{ start: string; hops: string[]; end: string; text: string }> = [
      // Between categories the route record stays the same: no leave at all.
      { start: 'nav-notes', hops: ['nav-snippets', 'nav-diaries'], end: '#/docs/diaries', text: ' route-hop-6' },
      // From a flat view the page reached after it was first shown, through other records.
      { start: 'nav-recent', hops: ['nav-favorites', 'nav-snippets', 'nav-trash'], end: '#/trash', text: ' route-hop-7' },
    ];
    for (const round of rounds) {
      await app!.click(round.start);
      await openRow(WELCOME, 'Zarel');
      const sealed = readFileSync(docFile);
      await typeUnsaved(round.text);
      const typedAt = Date.now();
      await app!.evaluate(`(() => { for (const id of ${JSON.stringify(round.hops)})
        document.querySelector('[data-testid=' + id + ']').click(); return true; })()`);
      await app!.waitUntil(round.end, `location.hash === ${JSON.stringify(round.end)}`);
      // The route changed only after the write, well before the quiet period ran out.
      expect(readFileSync(docFile).equals(sealed)).toBe(false);
      expect(Date.now() - typedAt).toBeLessThan(3000);
    }

    await app!.click('sidebar-lock');
    await app!.type('unlock-password', PASSWORD);
    await app!.click('unlock-submit');
    await app!.textOf('dashboard-title');
    await app!.click('nav-notes');
    await openRow(WELCOME, 'route-hop-6 route-hop-7');
  });

  it('marks favourites from the row and the header, sorts the list from the view options, and empties the trash', async () => {
    // Continues unlocked in the notes view (English).
    const favouriteRows = `[...document.querySelectorAll('[data-testid=tree-row]')].map((r) => r.dataset.name)`;
    await openRow(NOTE, 'future text');
    await clickRowButton(NOTE, 'tree-favorite');
    await app!.waitUntil('the star in the header', `document.querySelector('[data-testid=document-favorite]').getAttribute('aria-pressed') === 'true'`);
    expect(await app!.evaluate<string>(`document.querySelector('[data-testid=document-favorite]').title`)).toBe('Remove from Favorites');
    await app!.click('nav-favorites');
    await app!.waitUntil('the note among the favourites', `${favouriteRows}.includes(${JSON.stringify(NOTE)})`);
    await openRow(NOTE, 'future text');
    await app!.click('document-favorite');
    await app!.waitUntil('the note to leave the favourites', `!${favouriteRows}.includes(${JSON.stringify(NOTE)})`);

    // Sort by name with folders first, then without: top-level rows follow the Chinese collation.
    await app!.click('nav-notes');
    await app!.waitUntil('the notes rows', `!!${row('工作')}`);
    const topLevel = `[...document.querySelectorAll('[data-testid=tree-row]')].sort((a, b) => a.offsetTop - b.offsetTop)
      .filter((r) => r.dataset.depth === '0')
      .map((r) => ({ name: r.dataset.name, folder: r.classList.contains('folder') }))`;
    await app!.click('view-sort-name');
    await app!.waitUntil('name order checked', `document.querySelector('[data-testid=view-sort-name]').getAttribute('aria-checked') === 'true'`);
    const byName = (rows: Array<{ name: string }>) =>
      [...rows].sort((a, b) => new Intl.Collator('zh-CN').compare(a.name, b.name)).map((r) => r.name);
    const foldersFirst = await app!.evaluate<Array<{ name: string; folder: boolean }>>(topLevel);
    expect(foldersFirst.length).toBeGreaterThan(1);
    expect(foldersFirst.map((r) => r.name)).toEqual([
      ...byName(foldersFirst.filter((r) => r.folder)),
      ...byName(foldersFirst.filter((r) => !r.folder)),
    ]);
    await app!.click('view-folders-first');
    await app!.waitUntil('folders first off', `document.querySelector('[data-testid=view-folders-first]').getAttribute('aria-checked') === 'false'`);
    const mixed = await app!.evaluate<Array<{ name: string }>>(topLevel);
    expect(mixed.map((r) => r.name)).toEqual(byName(mixed));
    expect(await app!.textOf('view-sort-updatedAt')).toBe('Recently updated');
    await app!.click('view-folders-first');
    await app!.click('view-sort-manual');

    // Empty the trash: a danger-toned question first; cancelling keeps the document.
    await app!.waitUntil('the note row', `!!${row(NOTE)}`);
    const id = await idOf(NOTE);
    await chooseRowAction(NOTE, 'delete');
    await app!.click('confirm-ok');
    await app!.waitUntil('the row to leave the notes', `!${row(NOTE)}`);
    await app!.click('nav-trash');
    await app!.waitUntil('the row in the trash', `!!${row(NOTE)}`);
    expect(await app!.textOf('empty-trash')).toBe('Empty Trash');
    await app!.click('empty-trash');
    expect(await app!.evaluate<string>(`document.querySelector('[data-testid=confirm-dialog] p').textContent.trim()`)).toBe(
      'Empty the trash? This cannot be undone.',
    );
    expect(await app!.evaluate<boolean>(`document.querySelector('[data-testid=confirm-ok]').classList.contains('danger')`)).toBe(true);
    await app!.click('confirm-cancel');
    expect(await app!.evaluate<boolean>(`!!${row(NOTE)}`)).toBe(true);
    await app!.click('empty-trash');
    await app!.click('confirm-ok');
    await app!.waitUntil('an empty trash', `!!document.querySelector('[data-testid=tree-empty]')`);
    await session.display().screenshot(join(artifactsDir, 'notes-trash-emptied-en.png'));
    // No file of the document is left anywhere in the vault folder.
    expect((await filesUnder(vaultDir)).filter((file) => file.includes(id))).toEqual([]);
  });

  it('imports a folder of Markdown files, filters the tree, copies and moves through the row menu, and walks it by keyboard', async () => {
    // Continues unlocked in the notes view (English).
    const source = join(workspace.workDir, 'import-source');
    mkdirSync(join(source, 'deep'), { recursive: true });
    writeFileSync(join(source, 'Guide.md'), '# Guide\r\n\r\nimport-marker-1 with **bold**\r\n');
    writeFileSync(join(source, 'deep', 'Inner.MD'), 'inner-marker-2\n');
    writeFileSync(join(source, 'notes.txt'), 'not imported');
    workspace.answerDialog('show_open_folder_dialog', source);
    await app!.click('nav-notes');
    await app!.click('import-folder');
    await app!.waitUntil('the imported rows', `!!${row('Guide.md')} && !!${row('deep')}`);
    // The summary comes once the tree is saved, a moment after the rows appear.
    await app!.waitUntil(
      'the import summary',
      `[...document.querySelectorAll('.toast, [data-testid=notification]')].some((n) => n.textContent.includes('Imported 2 files'))`,
    );
    expect(await app!.evaluate<boolean>(`!${row('notes.txt')}`)).toBe(true);
    await openRow('Guide.md', 'import-marker-1 with bold');
    expect(await app!.evaluate<string>(`document.querySelector('[data-testid=document-editor] .ProseMirror h1')?.textContent`)).toBe('Guide');
    expect(await fileHolding(vaultDir, 'import-marker-1')).toBeUndefined();

    // The filter keeps matching rows, opens the folders on the way and marks the match.
    const shownRows = `[...document.querySelectorAll('[data-testid=tree-row]')].sort((a, b) => a.offsetTop - b.offsetTop)
      .map((r) => r.dataset.name + '@' + r.dataset.depth)`;
    await app!.type('tree-filter', 'inner');
    await app!.waitUntil('the filtered rows', `${shownRows}.join() === 'deep@0,Inner.MD@1'`);
    expect(await app!.evaluate<string>(`${row('Inner.MD')}.querySelector('.match-highlight').textContent`)).toBe('Inner');
    await app!.evaluate(`document.querySelector('[data-testid=tree-filter]').dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))`);
    await app!.waitUntil('the whole tree again', `${shownRows}.includes('Guide.md@0')`);

    // Copy the guide into the imported folder, move the inner note up to the root.
    await chooseRowAction('Guide.md', 'copy');
    expect(await app!.evaluate<string>(`document.querySelector('[role=dialog]').getAttribute('aria-label')`)).toBe('Copy to...');
    await app!.evaluate(`document.querySelector('[data-testid=folder-choice][data-name="deep"]').click()`);
    await app!.click('folder-chooser-confirm');
    await app!.waitUntil('the copy inside the folder', `${shownRows}.includes('Guide.md@1') && ${shownRows}.includes('Guide.md@0')`);
    await chooseRowAction('Inner.MD', 'move');
    // A folder can be neither copied nor moved into itself: the chooser leaves out the moved folder.
    await app!.click('folder-choice-root');
    await app!.click('folder-chooser-confirm');
    await app!.waitUntil('the moved note at the root', `${shownRows}.includes('Inner.MD@0')`);

    // Keyboard: the row whose menu was used has the focus; ArrowUp goes to the row above, ArrowDown
    // comes back and stays clamped at the last row; Enter opens it; ArrowLeft/Right close and open a folder.
    await app!.evaluate(`document.querySelector('[data-testid=document-tree]').focus()`);
    // The moved note went to the end of the root.
    expect(await app!.evaluate<string>(`${shownRows}.at(-1)`)).toBe('Inner.MD@0');
    const last = 'Inner.MD';
    const focusedRow = `document.querySelector('.row.focused')?.dataset.name`;
    await app!.press('ArrowUp', 'ArrowUp', 38);
    expect(await app!.evaluate<string>(focusedRow)).toBe('Guide.md');
    await app!.press('ArrowDown', 'ArrowDown', 40);
    await app!.press('ArrowDown', 'ArrowDown', 40);
    expect(await app!.evaluate<string>(focusedRow)).toBe(last);
    await app!.press('Enter', 'Enter', 13);
    await app!.waitUntil('the last row to open', `document.querySelector('[data-testid=document-name]')?.textContent.includes(${JSON.stringify(last)})`);
    await app!.evaluate(`${row('deep')}.click(); document.querySelector('[data-testid=document-tree]').focus()`);
    const deepOpen = await app!.evaluate<boolean>(`${row('deep')}.getAttribute('aria-expanded') === 'true'`);
    await app!.press(deepOpen ? 'ArrowLeft' : 'ArrowRight', deepOpen ? 'ArrowLeft' : 'ArrowRight', deepOpen ? 37 : 39);
    await app!.waitUntil('the folder to switch', `${row('deep')}.getAttribute('aria-expanded') === ${JSON.stringify(String(!deepOpen))}`);
  });

  it('drops an edit of a document deleted for good: leaving the page asks nothing and nothing is retried', async () => {
    // Continues unlocked. The document goes away from under the editor, as a sync or another view could do it.
    const files = `document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('files')`;
    await app!.click('nav-notes');
    await app!.evaluate(`${files}.createFile('Doomed.md', 'root_notes').then(() => true)`);
    await app!.waitUntil('the new row', `!!${row('Doomed.md')}`);
    await app!.evaluate(`${row('Doomed.md')}.click()`);
    await app!.waitUntil(
      'the new document open',
      `document.querySelector('[data-testid=document-title]')?.value === 'Doomed' && !!document.querySelector('[data-testid=document-editor] .ProseMirror')`,
    );
    await typeUnsaved('typed before the purge');
    const id = await idOf('Doomed.md');
    await app!.evaluate(`${files}.moveToTrash(${JSON.stringify(id)}).then(() => ${files}.emptyTrash()).then(() => true)`);
    await app!.waitUntil('the row to go', `!${row('Doomed.md')}`);

    await app!.click('nav-dashboard');
    await app!.textOf('dashboard-title');
    expect(await app!.evaluate<boolean>(`!!document.querySelector('[data-testid=confirm-dialog]')`)).toBe(false);
    expect((await filesUnder(vaultDir)).filter((file) => file.includes(id))).toEqual([]);
  });
});
