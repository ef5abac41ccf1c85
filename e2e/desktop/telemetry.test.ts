// Diagnostics in the real desktop app: off at first, switched on in the
// privacy settings, and a failed unlock reaching a loopback collector as a
// fixed error code when the window goes to the tray.
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startCollector, type Collector } from '../../web/telemetry/testing/collector';
import { artifactsDir, pageInvoke } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { createVaultThroughScreens } from './vaultWorkspace';

const PASSWORD = 'telemetry e2e password';
const present = (testId: string) => `!!document.querySelector('[data-testid=${testId}]')`;

describe('diagnostics in the desktop app', () => {
  const session = useDesktopSession('Telemetry Vault');
  let collector: Collector;

  beforeAll(async () => {
    collector = await startCollector(mkdtempSync(join(tmpdir(), 'zarel-e2e-collector-')));
  });
  afterAll(async () => {
    await collector?.stop();
  });

  it('sends nothing until switched on, then only fixed codes, through the host', async () => {
    const app = await session.launch(session.workspace, { env: { SSL_CERT_FILE: collector.certificateFile } });
    await createVaultThroughScreens(app, session.workspace.vaultDir, PASSWORD);
    await app.evaluate(pageInvoke);
    await app.click('open-settings');
    await app.click('settings-section-privacy');
    await app.waitUntil('the privacy section', present('settings-privacy'));
    expect(await app.evaluate<boolean>(`document.querySelector('[data-testid=diagnostics-enabled]').checked`)).toBe(false);
    expect(await app.textOf('diagnostics-what-is-sent')).toContain('绝不发送文档内容');
    await app.type('telemetry-endpoint', collector.origin);
    await app.click('telemetry-endpoint-save');
    await app.waitUntil('the address stored for the host', `__e2eInvoke('store_get_value', { key: 'zarel-telemetry-endpoint' }).then((v) => v === ${JSON.stringify(collector.origin)})`);
    await app.pageScreenshot(join(artifactsDir, 'settings-privacy.png'));

    // Off: a failed unlock is not even queued.
    const failUnlock = async () => {
      await app.evaluate(`__e2eInvoke('run_app_command', { command: 'lock-vault' })`);
      await app.waitUntil('the unlock screen', `location.hash.includes('unlock-vault')`);
      await app.type('unlock-password', 'not the password');
      await app.click('unlock-submit');
      await app.waitUntil('the refusal', present('unlock-error'));
      await app.evaluate(`(() => { const f = document.querySelector('[data-testid=unlock-password]'); f.value = ''; f.dispatchEvent(new Event('input')); return true; })()`);
      await app.type('unlock-password', PASSWORD);
      await app.click('unlock-submit');
      await app.waitUntil('the dashboard', `location.hash.includes('dashboard')`);
    };
    await failUnlock();
    await app.evaluate(`__e2eInvoke('run_app_command', { command: 'hide' })`);
    await app.waitUntil('the window hidden', `document.visibilityState === 'hidden'`);
    await app.evaluate(`__e2eInvoke('run_app_command', { command: 'show-all' })`);
    await new Promise((done) => setTimeout(done, 500));
    expect(collector.received).toEqual([]);
    expect(await app.evaluate<string | null>(`localStorage.getItem('zarel-telemetry-queue')`)).toBeNull();

    // On: the next failure goes out when the window goes to the tray.
    await app.click('open-settings');
    await app.click('settings-section-privacy');
    await app.click('diagnostics-enabled');
    await app.click('dialog-close');
    await failUnlock();
    await app.evaluate(`__e2eInvoke('run_app_command', { command: 'hide' })`);
    for (let i = 0; i < 100 && collector.received.length === 0; i++) await new Promise((done) => setTimeout(done, 100));
    expect(collector.received).toHaveLength(1);
    expect(collector.received[0]).toMatchObject({
      event_name: 'error',
      event_category: 'diagnostic',
      error_code: 'wrong_password',
      app_version: '1.0.12',
      platform: 'desktop',
      payload: { result: 'failed' },
    });
    expect(JSON.stringify(collector.received)).not.toContain('Telemetry Vault');
  });
});
