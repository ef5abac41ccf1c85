// Secrets on the clipboard of the real desktop app: marked for clipboard
// managers, read back from the X clipboard, gone after their lifetime unless
// something else was copied since; and the recovery key saved to a file.
import { statSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { artifactsDir, pageInvoke, waitFor } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { reachRecoveryKey } from './vaultWorkspace';
import { clipboardTargets, readClipboard, takeClipboard } from './xClipboard';

const PASSWORD = 'clipboard e2e password';
const LIFETIME_SECONDS = 2;
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

describe('secrets on the clipboard of the desktop app', () => {
  const session = useDesktopSession('Clipboard Vault');
  const { workspace, launch } = session;

  it('copies and saves the recovery key, and clears the copy unless the clipboard changed', async () => {
    const app = await launch();
    await app.evaluate(pageInvoke);
    await app.evaluate(`window.__e2eInvoke('store_set_value', { key: 'zarel-clipboard-clear-seconds', value: ${LIFETIME_SECONDS} })`);

    const recoveryKey = await reachRecoveryKey(app, workspace.vaultDir, PASSWORD);
    const display = session.display();

    await app.click('recovery-key-copy');
    expect(await waitFor('the key on the clipboard', async () => ((await readClipboard(display)) === recoveryKey ? true : undefined))).toBe(true);
    expect(await clipboardTargets(display)).toContain('x-kde-passwordManagerHint');
    expect(await readClipboard(display, 'x-kde-passwordManagerHint')).toBe('secret');
    expect(await app.textOf('recovery-key-copy')).toBe('已复制');
    expect(await app.textOf('recovery-key-status')).toBe(`已复制，${LIFETIME_SECONDS} 秒后从剪贴板清除`);
    await session.display().screenshot(join(artifactsDir, 'clipboard-recovery-key-copied-zh.png'));
    await waitFor('the clipboard to be cleared', async () => ((await readClipboard(display)) === null ? true : undefined));

    // Something copied in between is the user's: it stays.
    await app.click('recovery-key-copy');
    await waitFor('the key on the clipboard again', async () => ((await readClipboard(display)) === recoveryKey ? true : undefined));
    const other = await takeClipboard(display, 'copied by another program');
    try {
      await sleep((LIFETIME_SECONDS + 4) * 1000);
      expect(await readClipboard(display)).toBe('copied by another program');
    } finally {
      other.kill();
    }

    const keyFile = join(workspace.workDir, 'my-recovery-key.txt');
    workspace.answerDialog('export_secret_file', keyFile);
    await app.click('recovery-key-download');
    await app.waitUntil('the saved notice', `document.querySelector('[data-testid=recovery-key-status]')?.textContent.trim() === '恢复密钥文件已保存。'`);
    expect(readFileSync(keyFile, 'utf8')).toBe(
      `Zarel Recovery Key\n\nKey: ${recoveryKey}\n\nWarning: Keep this file safe and offline. Anyone with this key can access your vault.`,
    );
    expect(statSync(keyFile).mode & 0o777).toBe(0o600);

    // The lifetime is a setting; 0 keeps a copied secret until something replaces it, and says so.
    await app.click('create-saved');
    await app.click('create-enter');
    await app.textOf('dashboard-title');
    await app.click('open-settings');
    await app.click('settings-section-security');
    await app.chooseOption('secret-lifetime', '0');
    await app.waitUntil('the setting stored', `window.__e2eInvoke('store_get_value', { key: 'zarel-clipboard-clear-seconds' }).then((value) => value === 0)`);
    await app.click('recovery-start');
    await app.type('recovery-password', PASSWORD);
    await app.click('recovery-submit');
    await app.waitUntil('the new recovery key', `!!document.querySelector('[data-testid=recovery-key]')`, 120_000);
    const newKey = await app.textOf('recovery-key');
    await app.click('recovery-key-copy');
    await waitFor('the new key on the clipboard', async () => ((await readClipboard(display)) === newKey ? true : undefined));
    expect(await app.textOf('recovery-key-status')).toBe('已复制');
    await app.pageScreenshot(join(artifactsDir, 'clipboard-settings-zh.png'));
  });
});
