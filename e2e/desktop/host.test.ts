import { createHash, randomBytes } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { artifactsDir, DesktopApp, pageInvoke, VirtualDisplay } from './desktopApp';

describe('desktop host', () => {
  let display: VirtualDisplay;
  let app: DesktopApp;

  // The system opener is pointed at a recorder, so the test sees what the app hands it.
  const openerDir = mkdtempSync(join(tmpdir(), 'zarel-e2e-opener-'));
  const openedLog = join(openerDir, 'opened.txt');

  function installRecordingOpener(dataHome: string): Record<string, string> {
    const recorder = join(openerDir, 'record-url.sh');
    writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedLog}'\n`);
    chmodSync(recorder, 0o755);
    mkdirSync(join(dataHome, 'applications'), { recursive: true });
    writeFileSync(
      join(dataHome, 'applications', 'zarel-e2e-recorder.desktop'),
      `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${recorder} %u\n` +
        'MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n',
    );
    const configHome = join(dataHome, 'config');
    mkdirSync(configHome, { recursive: true });
    writeFileSync(
      join(configHome, 'mimeapps.list'),
      '[Default Applications]\n' +
        ['http', 'https', 'mailto'].map((s) => `x-scheme-handler/${s}=zarel-e2e-recorder.desktop\n`).join(''),
    );
    return { XDG_CONFIG_HOME: configHome, BROWSER: recorder };
  }

  beforeAll(async () => {
    mkdirSync(artifactsDir, { recursive: true });
    display = await VirtualDisplay.start();
    const dataHome = mkdtempSync(join(tmpdir(), 'zarel-e2e-data-'));
    app = await DesktopApp.launch(display, { dataHome, env: installRecordingOpener(dataHome) });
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

  // Reads through the host's byte path as the runtime bridge does: { sha256, size } or { error }.
  // `contextId` runs it in another frame's context instead of the app page.
  async function readVaultBytes(relativePath: string, method = 'GET', contextId?: number) {
    const expression = `new Promise((done) => {
      const request = new XMLHttpRequest();
      request.open(${JSON.stringify(method)}, ${JSON.stringify('zarel-vault://vault/read?path=')} + encodeURIComponent(${JSON.stringify(relativePath)}));
      request.responseType = 'arraybuffer';
      request.onerror = () => done({ refused: true });
      request.onload = async () => {
        const body = request.response;
        if (request.getResponseHeader('content-type') === 'application/x-zarel-error') {
          done({ error: new TextDecoder().decode(body) });
          return;
        }
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', body));
        done({ sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join(''), size: body.byteLength });
      };
      request.send();
    })`;
    const { result, exceptionDetails } = await app.client.Runtime.evaluate({
      expression,
      awaitPromise: true,
      returnByValue: true,
      ...(contextId === undefined ? {} : { contextId }),
    });
    if (exceptionDetails) throw new Error(exceptionDetails.text);
    return result.value as { sha256?: string; size?: number; error?: string; refused?: true };
  }

  it('serves vault files as bytes to the app page, inside the vault only', async () => {
    const work = mkdtempSync(join(tmpdir(), 'zarel-e2e-bytes-'));
    const vault = join(work, 'vault');
    const outside = join(work, 'outside');
    mkdirSync(join(vault, 'docs'), { recursive: true });
    mkdirSync(outside);
    const bytes = Buffer.concat([Buffer.from(Array.from({ length: 256 }, (_, i) => i)), randomBytes(3 * 1024 * 1024)]);
    writeFileSync(join(vault, 'docs', 'big file #1.bin'), bytes);
    writeFileSync(join(outside, 'secret.txt'), 'outside the vault');
    symlinkSync(outside, join(vault, 'linked'));
    symlinkSync(join(outside, 'secret.txt'), join(vault, 'docs', 'leak.txt'));
    await app.evaluate(`__e2eInvoke('vault_set_root', { vaultPath: ${JSON.stringify(vault)} })`);

    expect(await readVaultBytes('docs/big file #1.bin')).toEqual({
      sha256: createHash('sha256').update(bytes).digest('hex'),
      size: bytes.length,
    });
    expect(await app.evaluate('window.__ZAREL_NATIVE__.vaultFilesUrl')).toBe('zarel-vault://vault/read');

    // Refused with the same texts as vault_read_binary_base64, and nothing from outside comes back.
    for (const path of ['../outside/secret.txt', '/etc/hostname', 'docs/../../outside/secret.txt', 'linked/secret.txt', 'docs/leak.txt', 'docs/missing.bin', 'docs']) {
      const served = await readVaultBytes(path);
      const expected = await app.evaluate<string>(
        `__e2eInvoke('vault_read_binary_base64', { relativePath: ${JSON.stringify(path)} }).then(() => 'read', (e) => e.message)`,
      );
      expect(served, path).toEqual({ error: expected });
      expect(expected, path).not.toBe('read');
    }

    // Nothing but a GET from the app's own origin is answered: not another method, not a frame of another origin.
    expect(await readVaultBytes('docs/big file #1.bin', 'POST')).toEqual({ refused: true });
    await app.evaluate(`(() => {
      const frame = document.createElement('iframe');
      frame.sandbox = 'allow-scripts';
      frame.srcdoc = '<p>elsewhere</p>';
      frame.dataset.testid = 'foreign-frame';
      document.body.append(frame);
      return new Promise((done) => frame.addEventListener('load', () => done(true)));
    })()`);
    const { frameTree } = await app.client.Page.getFrameTree();
    const foreign = frameTree.childFrames?.find((child) => child.frame.securityOrigin !== 'zarel://app');
    expect(foreign).toBeDefined();
    const { executionContextId } = await app.client.Page.createIsolatedWorld({ frameId: foreign!.frame.id });
    expect(await readVaultBytes('docs/big file #1.bin', 'GET', executionContextId)).toEqual({ refused: true });
    await app.evaluate(`document.querySelector('[data-testid=foreign-frame]').remove(), true`);
  });

  it('keeps the page on the app origin and hands only web addresses to the system opener, by one rule', async () => {
    const allowed = ['http://127.0.0.1:9/new-window', 'https://127.0.0.1:9/secure'];
    const refused = ['file:///etc/hostname', 'zarel://app/', 'ftp://127.0.0.1:9/x', 'javascript:void(0)'];
    // Each address goes out both ways: as a new window of the page and through open_url.
    const commandErrors = await app.evaluate<string[]>(`(async () => {
      const addresses = ${JSON.stringify([...allowed, ...refused])};
      for (const address of addresses) window.open(address);
      const errors = [];
      for (const address of addresses) {
        await __e2eInvoke('open_url', { url: address }).catch((e) => errors.push(e.message));
      }
      const link = (href) => { const a = document.createElement('a'); a.href = href; document.body.append(a); a.click(); a.remove(); };
      link('javascript:void(0)');
      location.href = 'http://127.0.0.1:9/navigation';
      return errors;
    })()`, true);
    expect(commandErrors).toEqual(refused.map(() => 'Only http, https and mailto addresses can be opened'));
    await new Promise((done) => setTimeout(done, 3000));
    expect(await app.evaluate<string>('location.origin')).toBe('zarel://app');
    const opened = existsSync(openedLog) ? readFileSync(openedLog, 'utf8').trim().split('\n').sort() : [];
    // Navigating the page itself to the web opens the address outside instead.
    expect(opened).toEqual([...allowed, ...allowed, 'http://127.0.0.1:9/navigation'].sort());
  });

  /** Asks to close the window: 'refused' while a critical operation is on, 'hidden' otherwise (then shown again). */
  async function tryClosing(): Promise<'refused' | 'hidden'> {
    await app.evaluate(`(window.__e2eEvents.length = 0, __e2eInvoke('window_close'))`);
    await app.waitUntil(
      'a refusal or the window to hide',
      "window.__e2eEvents.some((e) => e.name === 'critical-operation-blocked') || document.visibilityState === 'hidden'",
    );
    if (await app.evaluate<boolean>("document.visibilityState === 'visible'")) return 'refused';
    await app.evaluate(`__e2eInvoke('window_toggle_maximize').then(() => __e2eInvoke('window_toggle_maximize'))`);
    await app.waitUntil('the window to show again', "document.visibilityState === 'visible'");
    return 'hidden';
  }

  async function afterTheAppComesBack(): Promise<void> {
    await app.waitUntil('the app to mount again', "!window.__e2eInvoke && document.querySelector('#app')?.children.length > 0");
    await app.evaluate(pageInvoke);
  }

  it('forgets a critical operation when the page loads anew or its renderer dies, not when its route changes', async () => {
    await app.evaluate(`__e2eInvoke('set_critical_operation_active', { active: true, reason: 'Syncing' })`);
    await app.evaluate(`location.hash = '#/runtime'`);
    expect(await tryClosing()).toBe('refused');

    await app.evaluate('location.reload(), true');
    await afterTheAppComesBack();
    expect(await tryClosing()).toBe('hidden');

    // A renderer that dies mid-operation: the host brings the page back, and the window can close again.
    await app.evaluate(`__e2eInvoke('set_critical_operation_active', { active: true, reason: 'Syncing' })`);
    expect(await tryClosing()).toBe('refused');
    await app.client.Page.crash().catch(() => undefined);
    await afterTheAppComesBack();
    expect(await tryClosing()).toBe('hidden');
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
