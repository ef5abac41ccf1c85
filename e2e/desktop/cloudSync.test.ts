// Cloud sync between real app instances, each with its own app data and
// vault folder, through s3rver on loopback: the first creates a vault and
// switches cloud sync on in the settings; the second restores it from the
// welcome screen, and so does a third at the end; text typed on one shows on the other after "手动同步", and
// the same line edited on both is a conflict whose banner settles it, and
// an old revision from the document's history comes back as a new one.
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { manualSync, switchCloudSyncOn, useCloudSession } from './cloudSession';
import { artifactsDir, type DesktopApp, sidewaysScrolling } from './desktopApp';
import { createVaultThroughScreens, prepareVaultWorkspace } from './vaultWorkspace';
const PASSWORD = 'cloud sync e2e password';

const editorText = `(document.querySelector('[data-testid=document-editor] .ProseMirror')?.textContent ?? '')`;
const saveStatus = `document.querySelector('[data-testid=save-status]')?.dataset.status`;
const present = (testId: string) => `!!document.querySelector('[data-testid=${testId}]')`;

/** Types at the start of a paragraph of the open document (the first, or the last) and waits until the autosave wrote it. */
async function typeAtStart(app: DesktopApp, text: string, paragraph: 'first' | 'last' = 'first'): Promise<void> {
  await app.evaluate(`(() => {
    const editor = document.querySelector('[data-testid=document-editor] .ProseMirror');
    editor.focus();
    const range = document.createRange();
    range.setStart(${paragraph === 'first' ? "editor.querySelector('p')" : "[...editor.querySelectorAll('p')].at(-1)"} ?? editor, 0);
    range.collapse(true);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  })()`);
  await app.client.Input.insertText({ text });
  await app.waitUntil(`"${text}" in the editor`, `${editorText}.includes(${JSON.stringify(text)})`);
  await app.waitUntil('the autosave', `${saveStatus} === 'saved'`);
}

describe('cloud sync between desktop apps', () => {
  const session = useCloudSession('Cloud Vault');
  const second = prepareVaultWorkspace('Restored Vault');
  const third = prepareVaultWorkspace('Third Vault');
  const fourth = prepareVaultWorkspace('Paragraphs Vault');
  const fifth = prepareVaultWorkspace('Paragraphs Copy');

  it('restores on other machines, carries typing across, settles a conflict from its banner, and restores from the history', async () => {
    // The first machine: a new vault whose sample document is edited before
    // anything goes up, so every copy of it in the bucket holds the edit.
    const a = await session.launch();
    await createVaultThroughScreens(a, session.workspace.vaultDir, PASSWORD);
    await a.click('nav-notes');
    await a.waitUntil('a document to open', `${editorText}.includes('Zarel')`);
    const name = await a.textOf('document-name');
    await typeAtStart(a, 'typed-on-A ');

    // Storage set up and cloud sync switched on in the settings.
    await switchCloudSyncOn(a, session.endpoint(), 'sync-settings-zh.png');

    // What was typed goes up with "手动同步".
    await manualSync(a);

    // The second machine restores the vault from the welcome screen into an empty folder.
    const b = await session.restore(second, { password: PASSWORD, name, screenshot: 'restore-vault-zh.png' });
    await b.waitUntil("A's text on B", `${editorText}.includes('typed-on-A')`);

    // Typing on one shows on the other after a sync on each.
    await typeAtStart(a, 'second-from-A ');
    await manualSync(a);
    await manualSync(b);
    await b.waitUntil("A's second edit on B", `${editorText}.includes('second-from-A')`);

    // The same line changed on both: B's sync finds the conflict and shows its banner.
    await typeAtStart(a, 'clash-A ');
    await typeAtStart(b, 'clash-B ');
    await manualSync(a);
    await manualSync(b);
    await b.waitUntil('the conflict banner', present('conflict-banner'));
    expect(await b.evaluate<boolean>(present('conflict-badge'))).toBe(true);
    expect(await b.evaluate<string[]>(sidewaysScrolling), 'the banner fits its column').toEqual([]);
    // Both sides, with what differs marked.
    await b.click('conflict-show-sides');
    await b.waitUntil('both sides', `!!document.querySelector('[data-testid=conflict-side-local] .changed') && !!document.querySelector('[data-testid=conflict-side-remote] .changed')`);
    expect(await b.evaluate<string>(`document.querySelector('[data-testid=conflict-side-local] .changed').textContent`)).toContain('clash-B');
    expect(await b.evaluate<string>(`document.querySelector('[data-testid=conflict-side-remote] .changed').textContent`)).toContain('clash-A');
    expect(await b.evaluate<string[]>(sidewaysScrolling), 'the banner fits its column with both sides').toEqual([]);
    await b.pageScreenshot(join(artifactsDir, 'conflict-banner-zh.png'));
    // The conflicts view of the settings lists it too.
    await b.click('open-settings');
    await b.click('settings-section-sync');
    await b.waitUntil('the conflict in the list', `document.querySelectorAll('[data-testid=sync-conflict-list] > li').length === 1`);
    await b.evaluate(`document.querySelector('[data-testid=sync-conflict-list] button').click()`);
    await b.waitUntil('both sides in the list', `!!document.querySelector('[data-testid=sync-conflict-list] [data-testid=conflict-sides]')`);
    await b.evaluate(`document.querySelector('[data-testid=sync-conflict-list]').scrollIntoView({ block: 'start' })`);
    await b.pageScreenshot(join(artifactsDir, 'sync-conflicts-zh.png'));
    await b.click('dialog-close');

    // Keeping B's side publishes it on top of A's; A takes it at its next sync.
    await b.click('conflict-keep-local');
    await b.waitUntil('the banner to go', `!${present('conflict-banner')}`);
    await manualSync(b);
    await manualSync(a);
    await a.waitUntil("B's side on A", `${editorText}.includes('clash-B') && !${editorText}.includes('clash-A')`);
    expect(await b.evaluate<string>(editorText)).toContain('clash-B');

    // The document's history from the bucket: the oldest revision is shown, then restored as a new one.
    const rows = `document.querySelectorAll('[data-testid=revision-row]')`;
    const oldest = `[...${rows}].at(-1)`;
    const preview = `(document.querySelector('[data-testid=revision-preview]')?.textContent ?? '')`;
    await a.click('open-revision-history');
    await a.waitUntil('the revisions of both machines', `${rows}.length >= 4`);
    await a.evaluate(`${oldest}.querySelector('.revision').click()`);
    await a.waitUntil('the oldest revision shown', `${preview}.includes('typed-on-A') && !${preview}.includes('second-from-A')`);
    await a.pageScreenshot(join(artifactsDir, 'revision-history-zh.png'));
    await a.evaluate(`${oldest}.querySelector('[data-testid=revision-restore]').click()`);
    await a.click('confirm-ok');
    await a.waitUntil('the restored text', `${editorText}.includes('typed-on-A') && !${editorText}.includes('clash-B')`);
    await a.click('dialog-close');
    await manualSync(a);
    await manualSync(b);
    await b.waitUntil('the restored revision on B', `${editorText}.includes('typed-on-A') && !${editorText}.includes('clash-B')`);

    // A third machine restores the vault as it stands now.
    await session.stop(b);
    const c = await session.restore(third, { password: PASSWORD, name });
    await c.waitUntil('the latest revision on the third machine', `${editorText}.includes('typed-on-A') && !${editorText}.includes('clash-B')`);
  });

  it('edits of different paragraphs on two apps both arrive on both, with no conflict', async () => {
    // A vault and a bucket of its own: nothing here stands on what the test before left.
    await session.stopAll();
    const own = await session.startServer();
    const a = await session.launch(fourth);
    await createVaultThroughScreens(a, fourth.vaultDir, PASSWORD);
    await a.click('nav-notes');
    await a.waitUntil('the sample document', `${editorText}.includes('Zarel')`);
    const name = await a.textOf('document-name');
    await switchCloudSyncOn(a, own);
    await manualSync(a);
    const c = await session.restore(fifth, { endpoint: own, password: PASSWORD, name });
    await c.waitUntil('the document on the second machine', `${editorText}.includes('Zarel')`);

    await typeAtStart(a, 'first-paragraph-by-A ', 'first');
    await typeAtStart(c, 'last-paragraph-by-C ', 'last');
    await manualSync(a);
    await manualSync(c);
    await manualSync(a);
    for (const app of [a, c]) {
      await app.waitUntil('both edits', `${editorText}.includes('first-paragraph-by-A') && ${editorText}.includes('last-paragraph-by-C')`);
      expect(await app.evaluate<boolean>(present('conflict-banner'))).toBe(false);
    }
    // The devices that sync the vault, in the settings.
    await a.click('open-settings');
    await a.click('settings-section-sync');
    await a.waitUntil('the device list', `document.querySelectorAll('[data-testid=sync-device-list] > li').length >= 2`);
    await a.evaluate(`document.querySelector('[data-testid=sync-device-list]').scrollIntoView({ block: 'center' })`);
    await a.pageScreenshot(join(artifactsDir, 'sync-devices-zh.png'));
    await a.click('dialog-close');
  });
});
