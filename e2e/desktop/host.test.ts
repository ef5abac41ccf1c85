import { mkdirSync, mkdtempSync, readFileSync, readdirSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { artifactsDir, DesktopApp, pageInvoke, VirtualDisplay } from './desktopApp';

describe('desktop host', () => {
  let display: VirtualDisplay;
  let app: DesktopApp;

  beforeAll(async () => {
    mkdirSync(artifactsDir, { recursive: true });
    display = await VirtualDisplay.start();
    app = await DesktopApp.launch(display);
    await app.evaluate(pageInvoke);
  });

  afterAll(async () => {
    await app?.stop();
    display?.stop();
  });

  it('serves the web application from the embedded assets on the app origin', async () => {
    expect(await app.evaluate<string>('location.origin + location.pathname')).toBe('zarel://app/');
    expect(await app.evaluate<boolean>('window.isSecureContext')).toBe(true);
    await app.evaluate("location.hash = '#/runtime'");
    await app.waitUntil(
      'the runtime panel',
      "document.querySelector('[data-testid=runtime-platform]')?.textContent.trim() === 'linux'",
    );
    expect(await app.evaluate<string>("document.querySelector('[data-testid=runtime-kind]').dataset.kind")).not.toBe(
      'browser',
    );
    await display.screenshot(join(artifactsDir, 'desktop-runtime.png'));

    // A path that names no asset answers the app page, which mounts there.
    await app.client.Page.navigate({ url: 'zarel://app/no/such/asset' });
    await app.waitUntil('the app at a deep path', "location.pathname === '/no/such/asset' && document.querySelector('#app')?.children.length > 0");
    await app.evaluate(pageInvoke);
  });

  it('round-trips a write and a read through the real bridge', async () => {
    const vault = mkdtempSync(join(tmpdir(), 'zarel-e2e-vault-'));
    await app.evaluate(`__e2eInvoke('vault_set_root', { vaultPath: ${JSON.stringify(vault)} })`);
    await app.evaluate(`__e2eInvoke('vault_write_text', { relativePath: 'notes/e2e.md', content: 'written by the page ✓' })`);
    expect(readFileSync(join(vault, 'notes/e2e.md'), 'utf8')).toBe('written by the page ✓');
    expect(await app.evaluate<string>(`__e2eInvoke('vault_read_text', { relativePath: 'notes/e2e.md' })`)).toBe(
      'written by the page ✓',
    );
    expect(readdirSync(join(vault, 'notes'))).toEqual(['e2e.md']);

    const refused = await app.evaluate<string>(
      `__e2eInvoke('vault_write_text', { relativePath: '../outside.md', content: 'x' }).then(() => 'written', (e) => e.message)`,
    );
    expect(refused).toBe('Invalid path');
    expect(existsSync(join(vault, '..', 'outside.md'))).toBe(false);

    const missingKey = await app.evaluate<string>(
      `__e2eInvoke('vault_read_text', {}).then(() => 'read', (e) => e.message)`,
    );
    expect(missingKey).toMatch(/^invalid args `relativePath` for command `vault_read_text`/);
  });

  it('keeps the window open during a critical operation and tells the page why', async () => {
    await app.evaluate(`__e2eInvoke('set_critical_operation_active', { active: true, reason: 'Uploading vault' })`);
    await app.evaluate(`(window.__e2eEvents.length = 0, __e2eInvoke('window_close'))`);
    await app.waitUntil('the refusal event', "window.__e2eEvents.some((e) => e.name === 'critical-operation-blocked')");
    const events = await app.evaluate<Array<{ name: string; payload: unknown }>>('window.__e2eEvents');
    expect(events.filter((e) => e.name === 'critical-operation-blocked')).toEqual([
      { name: 'critical-operation-blocked', payload: { action: 'close-window', reason: 'Uploading vault' } },
    ]);
    expect(await app.evaluate<string>('document.visibilityState')).toBe('visible');
    await display.screenshot(join(artifactsDir, 'desktop-close-refused.png'));

    // Once the operation ends, the close button hides the window to the tray.
    await app.evaluate(`__e2eInvoke('set_critical_operation_active', { active: false, reason: 'ignored' })`);
    await app.evaluate(`(window.__e2eEvents.length = 0, __e2eInvoke('window_close'))`);
    await app.waitUntil('the window to hide', "document.visibilityState === 'hidden'");
    expect(await app.evaluate<unknown[]>('window.__e2eEvents.filter((e) => e.name === "critical-operation-blocked")')).toEqual([]);
    expect(app.process.exitCode).toBeNull();
  });
});
