// Faults a security review found, each through the real desktop app: what it
// writes to disk and to its log is read back as another program would.
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { fileHolding, filesUnder } from '../../web/runtime/testing/fileScan';
import { artifactsDir, type DesktopApp, waitFor } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { createVaultThroughScreens, prepareVaultWorkspace } from './vaultWorkspace';

const PASSWORD = 'security faults e2e password';
const editorText = `document.querySelector('[data-testid=document-editor] .ProseMirror')?.textContent ?? ''`;
const saveStatus = `document.querySelector('[data-testid=save-status]')?.dataset.status`;

describe('security faults in the desktop app', () => {
  let app: DesktopApp | undefined;
  const session = useDesktopSession('Faults Vault');
  const { workspace, launch } = session;
  const { vaultDir, dataHome } = workspace;

  async function typeInEditor(text: string): Promise<void> {
    await app!.evaluate(`document.querySelector('[data-testid=document-editor] .ProseMirror').focus()`);
    await app!.client.Input.insertText({ text });
  }

  it('keeps an edit sealed and in memory while vault.json is gone, and saves it once the file is back', async () => {
    app = await launch();
    await createVaultThroughScreens(app, vaultDir, PASSWORD);
    await app.click('nav-notes');
    await app.waitUntil('the welcome text', `${editorText}.includes('Zarel')`);
    await typeInEditor(' first-words-4J7');
    await app.waitUntil('the autosave', `${saveStatus} === 'saved'`, 15_000);

    // A file-sync tool takes vault.json away while the vault is unlocked.
    const config = join(vaultDir, 'vault.json');
    const away = join(workspace.workDir, 'vault.json.away');
    renameSync(config, away);
    await app.waitUntil('the notice', `!!document.querySelector('[data-testid=vault-config-lost]')`);
    await app.pageScreenshot(join(artifactsDir, 'vault-config-lost-zh.png'));
    const later = 'later-words-9Q3';
    // An edit that reaches the editor now (the notice covers it, typing goes on underneath).
    await typeInEditor(` ${later}`);
    const refused = 'The vault configuration cannot be read, save prevented.';
    await waitFor('a refused autosave', async () => (app!.console.includes(refused) ? true : undefined));
    expect(await app.evaluate<string>(saveStatus)).toBe('unsaved');
    expect(await fileHolding(dataHome, later)).toBeUndefined();
    expect(await fileHolding(vaultDir, later)).toBeUndefined();
    // The page's console stays in the page.
    expect(app.stderr).not.toContain(refused);

    renameSync(away, config);
    await app.waitUntil('the saved edit', `${saveStatus} === 'saved'`, 30_000);
    expect(await fileHolding(vaultDir, later)).toBeUndefined();
    await app.stop();
    expect(await fileHolding(dataHome, later)).toBeUndefined();

    app = await launch();
    await app.type('unlock-password', PASSWORD);
    await app.click('unlock-submit');
    await app.textOf('dashboard-title');
    await app.click('nav-notes');
    const welcomeRow = `document.querySelector('[data-testid=tree-row][data-name="欢迎使用 Zarel"]')`;
    await app.waitUntil('the welcome row', `!!${welcomeRow}`);
    await app.evaluate(`${welcomeRow}.click()`);
    await app.waitUntil('the edit made while vault.json was away', `${editorText}.includes(${JSON.stringify(later)})`);
  });

  it('leaves no byte of a secret an earlier version kept in the local settings, once migrated and restarted', async () => {
    const secret = 'wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY';
    const accessKeyId = 'AKIAIOSFODNN7EXAMPLE';
    // A vault and an app data folder of its own.
    const own = prepareVaultWorkspace('Legacy Secret Vault');
    const relaunch = () => own.launch(session.display());
    await app?.stop();
    app = await relaunch();
    await createVaultThroughScreens(app, own.vaultDir, PASSWORD);
    // What an earlier version left: the profile with its pair in the clear, under both product names.
    const profile = JSON.stringify({ endpoint: 'https://s3.example.com', region: 'us-east-1', bucket: 'b', accessKeyId, secretAccessKey: secret });
    await app.evaluate(`localStorage.setItem('zarel-s3-config', ${JSON.stringify(profile)});
      localStorage.setItem('kesti-s3-config', ${JSON.stringify(profile)}); localStorage.setItem('zarel-theme', 'dark'); true`);
    await app.stop();
    expect(await fileHolding(own.dataHome, secret), 'the fixture must show the fault').toBeDefined();

    // The start that migrates it says so; the unlock seals the pair.
    app = await relaunch();
    await app.waitUntil('the notice', `[...document.querySelectorAll('[data-testid=notification-message]')].some((note) => note.textContent.includes('下次启动时清除'))`);
    await app.pageScreenshot(join(artifactsDir, 'legacy-s3-secret-notice-zh.png'));
    await app.type('unlock-password', PASSWORD);
    await app.click('unlock-submit');
    await app.textOf('dashboard-title');
    await app.waitUntil('the sealed pair', `Object.keys(localStorage).some((key) => key.startsWith('zarel-s3-credentials'))`);
    await app.stop();

    // The next start rewrites the local settings database before the page opens it.
    app = await relaunch();
    await app.type('unlock-password', PASSWORD);
    await app.click('unlock-submit');
    await app.textOf('dashboard-title');
    expect(await app.evaluate<string>(`document.documentElement.dataset.theme`)).toBe('dark');
    await app.click('open-settings');
    await app.click('settings-section-storage');
    await app.waitUntil('the unsealed pair', `document.querySelector('[data-testid=s3-access-key]')?.value === ${JSON.stringify(accessKeyId)}`);
    expect(await app.evaluate<string>(`document.querySelector('[data-testid=s3-secret-key]').value`)).toBe(secret);
    expect(await app.evaluate<boolean>(`[...document.querySelectorAll('[data-testid=notification-message]')].some((note) => note.textContent.includes('S3 Secret Key'))`)).toBe(false);
    expect(app.stderr).not.toContain('could not rewrite');
    await app.stop();
    expect(await fileHolding(own.dataHome, secret)).toBeUndefined();
  });

  it('writes no document or folder name, no vault path and no text into its log', async () => {
    const own = prepareVaultWorkspace('Log Vault');
    await app?.stop();
    app = await own.launch(session.display());
    await createVaultThroughScreens(app, own.vaultDir, PASSWORD);
    const names = { document: 'Merger-Plan-K8', folder: 'Client-Folder-P4', body: 'body-text-Z6' };

    await app.click('nav-notes');
    for (const [kind, name] of [['new-folder', names.folder], ['new-file', names.document]] as const) {
      await app.click(kind);
      await app.waitUntil('the rename field', `document.activeElement?.dataset.testid === 'tree-rename-input'`);
      await app.evaluate(`(() => { const input = document.activeElement; input.value = ${JSON.stringify(name)};
        input.dispatchEvent(new Event('input')); input.blur(); })()`);
      await app.waitUntil(`the row ${name}`, `!!document.querySelector('[data-testid=tree-row][data-name=${JSON.stringify(name)}]')`);
    }
    await app.waitUntil('the new document open', `document.querySelector('[data-testid=document-title]')?.value === ${JSON.stringify(names.document)}`);
    await typeInEditor(names.body);
    await app.waitUntil('the autosave', `${saveStatus} === 'saved'`, 15_000);

    // Another program touches the document's file once the app's own write is long past.
    const documentFile = (await filesUnder(join(own.vaultDir, 'docs'))).find((file) => file.endsWith('.enc'))!;
    await new Promise((done) => setTimeout(done, 6_000));
    const sealed = readFileSync(documentFile);
    for (const file of await filesUnder(join(own.vaultDir, 'docs'))) writeFileSync(file, readFileSync(file));
    await waitFor('the change noticed', async () => (app!.stderr.includes('Detected external change') ? true : undefined));
    expect(readFileSync(documentFile)).toEqual(sealed);

    await app.evaluate(`window.dispatchEvent(new Event('zarel-open-search')); true`);
    await app.type('global-search-input', names.body);
    await app.waitUntil('a search result', `document.querySelector('[data-testid=global-search-body]')?.textContent.includes(${JSON.stringify(names.document)})`);
    await app.stop();

    const logged = app.stderr;
    expect(logged).toContain('[VaultStore]');
    for (const text of [...Object.values(names), 'docs/d_', '.enc', 'manifest.']) expect(logged).not.toContain(text);
  });
});
