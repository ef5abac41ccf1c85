import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { artifactsDir, type DesktopApp } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { createVaultThroughScreens } from './vaultWorkspace';

const PASSWORD = 'shell e2e password';

const present = (testId: string) => `!!document.querySelector('[data-testid=${testId}]')`;
const theme = `document.documentElement.dataset.theme`;
const background = `getComputedStyle(document.body).backgroundColor`;
const label = (testId: string) => `document.querySelector('[data-testid=${testId}] .label').textContent.trim()`;

describe('application shell in the desktop app', () => {
  let app: DesktopApp | undefined;
  const session = useDesktopSession('Shell Vault');
  const { workspace, launch } = session;
  const { vaultDir } = workspace;

  async function createVault(running: DesktopApp) {
    await createVaultThroughScreens(running, vaultDir, PASSWORD);
    expect(await running.textOf('dashboard-title')).toBe('Shell Vault');
  }

  async function choose(running: DesktopApp, testId: string, value: string) {
    await running.waitUntil(`${testId} to appear`, present(testId));
    await running.chooseOption(testId, value);
  }

  it('switches theme and language in the settings dialog and the title bar, and keeps them after a restart', async () => {
    app = await launch();
    await createVault(app);
    expect(await app.evaluate<string>(theme)).toMatch(/^(light|dark)$/);

    // The dashboard keeps a summary; the settings live in the dialog.
    expect(await app.evaluate<boolean>(present('vault-settings'))).toBe(false);
    expect(await app.textOf('dashboard-auto-lock')).toBe('自动锁定：关闭');

    await app.click('open-settings');
    await app.waitUntil('the settings dialog', present('settings-dialog'));
    expect(await app.evaluate<string>(`document.querySelector('[data-testid=settings-dialog] .dialog-title').textContent.trim()`)).toBe('设置');
    expect(await app.evaluate<string[]>(`[...document.querySelectorAll('.settings-nav-item')].map((b) => b.textContent.trim())`)).toEqual([
      '通用设置',
      '隐私与诊断',
      '更新',
      '安全设置',
      '存储设置',
      '同步设置',
    ]);

    // Code display: the same settings every code block's own menu changes.
    await app.waitUntil('the code display settings', present('settings-code-display'));
    expect(await app.textOf('settings-code-font-size')).toBe('14px');
    await app.evaluate(`document.querySelector('[data-testid=settings-code-display] [aria-label="增大字号"]').click(); true`);
    await app.waitUntil('a larger code font', `document.querySelector('[data-testid=settings-code-font-size]').textContent === '15px'`);
    await app.click('settings-code-wrap-lines');
    await choose(app, 'settings-code-theme', 'monokai');
    expect(
      await app.evaluate<(string | null)[]>(`['zarel-code-font-size', 'zarel-code-wrap-lines', 'zarel-code-theme', 'zarel-code-line-numbers'].map((key) => localStorage.getItem(key))`),
    ).toEqual(['15', 'true', 'monokai', null]);

    await choose(app, 'settings-theme-select', 'dark');
    await app.waitUntil('the dark theme', `${theme} === 'dark'`);
    expect(await app.evaluate<string>(background)).toBe('rgb(29, 31, 34)');
    await choose(app, 'settings-language-select', 'en-US');
    await app.waitUntil('English settings', `document.querySelector('[data-testid=settings-section-general]').textContent.trim() === 'General'`);
    expect(await app.evaluate<string>(`document.querySelector('[data-testid=language-select]').value`)).toBe('en-US');
    await app.click('settings-section-storage');
    await app.waitUntil('the storage panel', present('storage-settings'));
    await app.click('settings-section-security');
    await app.waitUntil('the vault section', present('lock-now'));
    await app.pageScreenshot(join(artifactsDir, 'shell-settings-en-dark.png'));

    // A click beside the dialog closes it; the window event opens it again.
    await app.evaluate(`document.querySelector('[data-testid=settings-dialog]').click()`);
    await app.waitUntil('the dialog to close', `!${present('settings-dialog')}`);
    await app.evaluate(`window.dispatchEvent(new CustomEvent('zarel-open-settings'))`);
    await app.waitUntil('the dialog to open from the event', present('settings-dialog'));
    await app.click('dialog-close');
    await app.waitUntil('the dialog to close', `!${present('settings-dialog')}`);

    expect(await app.evaluate<string>(label('nav-dashboard'))).toBe('Dashboard');
    await app.pageScreenshot(join(artifactsDir, 'shell-console-en-dark.png'));

    await choose(app, 'theme-select', 'light');
    await app.waitUntil('the light theme', `${theme} === 'light'`);
    expect(await app.evaluate<string>(background)).toBe('rgb(247, 247, 245)');
    await app.pageScreenshot(join(artifactsDir, 'shell-console-en-light.png'));

    await choose(app, 'language-select', 'zh-CN');
    await app.waitUntil('Chinese texts', `${label('nav-dashboard')} === '仪表盘'`);
    expect(await app.evaluate<string>(label('sidebar-lock'))).toBe('锁定 Vault');
    await app.pageScreenshot(join(artifactsDir, 'shell-console-zh-light.png'));

    // Collapsing the sidebar leaves icons only.
    await app.click('toggle-nav');
    await app.waitUntil('a narrow sidebar', `document.querySelector('[data-testid=console-sidebar]').getBoundingClientRect().width < 80`);
    expect(await app.evaluate<string>(`document.querySelector('[data-testid=toggle-nav]').title`)).toBe('展开工作台');
    expect(await app.evaluate<string>(`getComputedStyle(document.querySelector('[data-testid=nav-dashboard] .label')).display`)).toBe('none');

    await choose(app, 'theme-select', 'dark');
    await app.waitUntil('the dark theme', `${theme} === 'dark'`);
    await app.pageScreenshot(join(artifactsDir, 'shell-console-zh-dark-collapsed.png'));

    await app.click('sidebar-lock');
    expect(await app.textOf('unlock-vault-name')).toBe('Shell Vault');

    await app.stop();
    app = await launch();
    await app.textOf('unlock-vault-name');
    expect(await app.evaluate<string>(theme)).toBe('dark');
    expect(await app.evaluate<string>(`localStorage.getItem('zarel-theme')`)).toBe('dark');
    expect(await app.textOf('unlock-submit')).toBe('解锁');
  });
});
