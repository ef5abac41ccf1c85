import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { fileHolding } from '../../web/runtime/testing/fileScan';
import { artifactsDir, type DesktopApp } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { prepareVaultWorkspace } from './vaultWorkspace';

const PASSWORD = 'e2e master password';
const NEW_PASSWORD = 'a brand new password';

describe('vault lifecycle in the desktop app', () => {
  let app: DesktopApp | undefined;
  const session = useDesktopSession('My Vault');
  const { workspace, launch } = session;
  const { dataHome, vaultDir } = workspace;

  it('creates a vault, locks it, recovers it, and finds it again after a restart', async () => {
    app = await launch();
    await app.textOf('welcome-create');
    await session.display().screenshot(join(artifactsDir, 'vault-welcome-zh.png'));

    await app.click('welcome-create');
    await app.click('create-choose-dir');
    await app.waitUntil('the chosen folder', `document.querySelector('[data-testid=create-dir]')?.textContent.trim() === ${JSON.stringify(vaultDir)}`);
    await app.click('create-next');
    await app.type('create-password', PASSWORD);
    await app.type('create-confirm', PASSWORD);
    await app.click('create-generate');
    const recoveryKey = await app.textOf('recovery-key');
    expect(recoveryKey).toMatch(/^VAULT-[0-9A-F]{4}(-[0-9A-F]{4}){3}$/);
    await session.display().screenshot(join(artifactsDir, 'vault-recovery-key-zh.png'));
    await app.click('create-saved');
    await app.click('create-enter');
    expect(await app.textOf('dashboard-title')).toBe('My Vault');

    // The workspace folder and the journal of the first edits may appear at any moment after the unlock.
    const created = readdirSync(vaultDir).filter((name) => name !== 'dev-workspace' && name !== 'manifest.journal');
    expect(created.sort()).toEqual(['assets', 'docs', 'locks', 'manifest.enc', 'trash', 'vault.json']);

    await app.click('open-settings');
    await app.click('settings-section-security');
    await app.click('lock-now');
    await app.click('confirm-ok');
    expect(await app.textOf('unlock-vault-name')).toBe('My Vault');
    await app.click('unlock-forgot');
    await app.type('unlock-recovery-key', `  ${recoveryKey.toLowerCase()} `);
    await app.click('unlock-recovery-submit');
    await app.type('reset-password', NEW_PASSWORD);
    await app.type('reset-confirm', NEW_PASSWORD);
    await app.click('reset-submit');
    await app.textOf('dashboard-title');

    // Nothing secret in the vault, the app's data (local settings included) or its log.
    const logged = app.stderr;
    await app.stop();
    for (const secret of [PASSWORD, NEW_PASSWORD, recoveryKey]) {
      expect(await fileHolding(vaultDir, secret)).toBeUndefined();
      expect(await fileHolding(dataHome, secret)).toBeUndefined();
      expect(logged.includes(secret)).toBe(false);
    }

    app = await launch();
    expect(await app.textOf('unlock-vault-name')).toBe('My Vault');
    await app.type('unlock-password', PASSWORD);
    await app.click('unlock-submit');
    expect(await app.textOf('unlock-error')).toBe('密码错误');
    await app.chooseOption('language-select', 'en-US');
    await app.waitUntil('English texts', `document.querySelector('[data-testid=unlock-submit]').textContent.trim() === 'Unlock'`);
    await session.display().screenshot(join(artifactsDir, 'vault-unlock-en.png'));
    await app.evaluate(`document.querySelector('[data-testid=unlock-password]').value = ''`);
    await app.type('unlock-password', NEW_PASSWORD);
    await app.click('unlock-submit');
    expect(await app.textOf('dashboard-title')).toBe('My Vault');
    await session.display().screenshot(join(artifactsDir, 'vault-dashboard-en.png'));
  });

  it('explains a vault.json it cannot use, in both languages, and offers another Vault', async () => {
    await app?.stop();
    const other = prepareVaultWorkspace('Newer Vault');
    writeFileSync(join(other.vaultDir, 'vault.json'), JSON.stringify({ version: 2, vaultId: 'from-the-future' }, null, 2));
    app = await launch(other);
    await app.click('welcome-open');
    await app.click('open-choose');
    await app.textOf('vault-config-error');
    expect(await app.textOf('unlock-vault-name')).toBe('Newer Vault');
    expect(await app.textOf('vault-config-error')).toContain('格式版本 2');
    await session.display().screenshot(join(artifactsDir, 'vault-config-error-zh.png'));
    await app.chooseOption('language-select', 'en-US');
    await app.waitUntil('English texts', `document.querySelector('[data-testid=vault-config-error]').textContent.includes('format version 2')`);
    await session.display().screenshot(join(artifactsDir, 'vault-config-error-en.png'));

    await app.click('config-error-switch');
    await app.textOf('welcome-back');
    expect(readFileSync(join(other.vaultDir, 'vault.json'), 'utf8')).toContain('from-the-future');
  });
});
