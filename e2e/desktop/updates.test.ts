// Updates in the real desktop app against a loopback HTTPS update server: a
// copy of the app checks, downloads, verifies and installs, and only a
// package signed with the build's key, for a newer version, replaces it.
import { createHash } from 'node:crypto';
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import CDP from 'chrome-remote-interface';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { appBinary, artifactsDir, type DesktopApp, pageInvoke } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { buildSigningKey, minisign, newSigningKey, UpdateServer, type SigningKey } from './updateServer';
import { createVaultThroughScreens } from './vaultWorkspace';

const PASSWORD = 'updates e2e password';
const present = (testId: string) => `!!document.querySelector('[data-testid=${testId}]')`;
const status = `(document.querySelector('[data-testid=update-status]')?.textContent.trim() ?? '')`;
const sha256 = (file: string) => createHash('sha256').update(readFileSync(file)).digest('hex');

describe('updates in the desktop app', () => {
  const session = useDesktopSession('Updates Vault');
  const { workspace } = session;
  const installed = join(workspace.workDir, 'installed', 'zarel');
  const relaunchMarker = join(workspace.workDir, 'relaunched');
  let server: UpdateServer;
  let app: DesktopApp | undefined;
  let relaunchedPid: number | undefined;
  let buildKey: SigningKey;
  /** The package every case offers: a program that notes its start and runs the app it replaced. */
  let newProgram: Uint8Array;

  beforeAll(async () => {
    mkdirSync(join(workspace.workDir, 'installed'));
    copyFileSync(appBinary, installed);
    chmodSync(installed, 0o755);
    copyFileSync(appBinary, join(workspace.workDir, 'original-zarel'));
    chmodSync(join(workspace.workDir, 'original-zarel'), 0o755);
    newProgram = new TextEncoder().encode(
      `#!/bin/sh\necho $$ > '${relaunchMarker}'\nexec '${join(workspace.workDir, 'original-zarel')}' "$@"\n`,
    );
    server = await UpdateServer.start(workspace.workDir);
    buildKey = buildSigningKey();
  });

  afterAll(async () => {
    if (relaunchedPid) process.kill(relaunchedPid, 'SIGKILL');
    await server?.stop();
  });

  async function release(version: string, options: { key?: SigningKey; signedVersion?: string; bytes?: Uint8Array; signature?: string } = {}) {
    const signature =
      options.signature ?? (await minisign(options.bytes ?? newProgram, options.key ?? buildKey, `timestamp:1 version:${options.signedVersion ?? version}`));
    return { version, pub_date: '2027-01-04T00:00:00Z', notes: 'Fixes', url: `${server.origin}/package`, signature };
  }

  async function openUpdates(running: DesktopApp) {
    if (!(await running.evaluate<boolean>(present('settings-dialog')))) await running.click('open-settings');
    await running.click('settings-section-updates');
    await running.waitUntil('the update section', present('settings-updates'));
  }

  /** Checks and installs from the settings section as a user would, then waits for the outcome. */
  async function checkAndInstall(running: DesktopApp): Promise<string> {
    await running.click('update-check');
    await running.waitUntil('the check to end', `${present('update-install')} || ${status} === '当前已经是最新版本。'`);
    if (!(await running.evaluate<boolean>(present('update-install')))) return running.evaluate<string>(status);
    await running.click('update-install');
    await running.click('confirm-ok');
    await running.waitUntil('the install to end', `!document.querySelector('[data-testid=update-install]')?.disabled && ${status} !== '正在下载更新包...'`);
    return running.evaluate<string>(status);
  }

  it('refuses a package of another key, a changed byte, a malformed signature and an older version, and keeps running', async () => {
    app = await session.launch(workspace, { binary: installed, env: { SSL_CERT_FILE: server.certificateFile } });
    await createVaultThroughScreens(app, workspace.vaultDir, PASSWORD);
    await app.evaluate(pageInvoke);
    await openUpdates(app);
    expect(await app.textOf('update-current-version')).toBe('1.0.12');

    // No address: no check at all.
    await app.click('update-check');
    await app.waitUntil('the not-configured warning', `${status} === '当前构建未配置自动更新地址，无法检查新版本。'`);
    expect(server.requests).toEqual([]);
    // Only HTTPS addresses are kept.
    await app.type('update-endpoint', 'http://127.0.0.1:1/updates');
    await app.click('update-endpoint-save');
    expect(await app.textOf('update-endpoint-error')).toBe('更新服务器地址必须以 https:// 开头。');
    await app.evaluate(`(() => { const f = document.querySelector('[data-testid=update-endpoint]'); f.value = ''; f.dispatchEvent(new Event('input')); return true; })()`);
    await app.type('update-endpoint', server.endpoint);
    await app.click('update-endpoint-save');
    await app.waitUntil('the address stored for the host', `__e2eInvoke('store_get_value', { key: 'zarel-update-endpoint' }).then((v) => v === ${JSON.stringify(server.endpoint)})`);

    const before = sha256(installed);
    const flipped = Uint8Array.from(newProgram);
    flipped[20] = flipped[20]! ^ 1;
    const keyMismatch = '当前构建使用的 updater 公钥与更新包签名不匹配，请重新用同一把密钥重建客户端和更新包。';
    const cases: Array<[string, () => Promise<Record<string, unknown> | null>, Uint8Array, string]> = [
      ['another key', async () => release('1.0.13', { key: await newSigningKey() }), newProgram, keyMismatch],
      ['a changed byte', () => release('1.0.13'), flipped, 'The signature does not match the update package'],
      ['malformed signature text', () => release('1.0.13', { signature: Buffer.from('untrusted comment: x\nnot a signature\n').toString('base64') }), newProgram, keyMismatch],
      ['an old package under a new number', () => release('1.0.13', { signedVersion: '1.0.11' }), newProgram, 'The update package is signed for another version'],
      ['an older version', () => release('1.0.11'), newProgram, '当前已经是最新版本。'],
      ['the running version', () => release('1.0.12'), newProgram, '当前已经是最新版本。'],
      ['no update', async () => null, newProgram, '当前已经是最新版本。'],
    ];
    for (const [name, make, bytes, expected] of cases) {
      server.offer = { release: await make(), package: bytes };
      expect(await checkAndInstall(app), name).toBe(expected);
      expect(sha256(installed), name).toBe(before);
      expect(existsSync(relaunchMarker), name).toBe(false);
      expect(app.process.exitCode, name).toBeNull();
    }
    // An answer nested deeper than anything the app keeps is refused, and the app stays up.
    const levels = 400_000;
    const nested = `{"version":"1.0.13","url":"${server.origin}/package","signature":"x","notes":${'['.repeat(levels)}${']'.repeat(levels)}}`;
    server.offer = { release: nested, package: newProgram };
    await app.click('update-check');
    await app.waitUntil('the answer refused', `${status} === "The update server's answer is not a release record"`);
    expect(app.process.exitCode).toBeNull();
    expect(server.requests).toContain('GET /updates/linux/x86_64/1.0.12');
    // No update critical operation is left behind: the window still closes to the tray.
    expect(await app.evaluate<boolean>(`!document.querySelector('[data-testid=critical-overlay]')`)).toBe(true);
  });

  it('installs a package signed with the build key from the title bar, with its progress, and relaunches into it', async () => {
    server.offer = { release: await release('1.0.13'), package: newProgram, withoutLength: true };
    // The title bar checks once as it appears: the unlock brings it.
    await app!.evaluate(`__e2eInvoke('run_app_command', { command: 'lock-vault' })`);
    await app!.waitUntil('the unlock screen', `location.hash.includes('unlock-vault')`);
    await app!.type('unlock-password', PASSWORD);
    await app!.click('unlock-submit');
    await app!.waitUntil('the update button', present('titlebar-update'));
    expect(await app!.textOf('titlebar-update')).toBe('更新到 1.0.13');
    await app!.pageScreenshot(join(artifactsDir, 'update-button.png'));

    const exited = new Promise<number | null>((done) => app!.process.once('exit', (code) => done(code)));
    await app!.click('titlebar-update');
    expect(await exited).toBe(0);
    // The page's log reaches the host's error stream: the download told its steps, without a length.
    const logged = app!.stderr.split('\n').filter((line) => line.includes('[Updater] download event')).map((line) => JSON.parse(line.slice(line.indexOf('{'))));
    // The earlier refused downloads logged theirs first.
    const steps = logged.slice(logged.map((step) => step.event).lastIndexOf('Started'));
    expect(steps[0]).toEqual({ event: 'Started', data: { contentLength: 0 } });
    expect(steps.at(-1)).toEqual({ event: 'Finished', data: {} });
    expect(steps.filter((step) => step.event === 'Progress').reduce((sum, step) => sum + step.data.chunkLength, 0)).toBe(newProgram.length);
    // The page went away with the old process; the installed program is the package now, and it runs.
    expect(readFileSync(installed)).toEqual(Buffer.from(newProgram));
    for (let i = 0; i < 100 && !existsSync(relaunchMarker); i++) await new Promise((done) => setTimeout(done, 100));
    relaunchedPid = Number(readFileSync(relaunchMarker, 'utf8').trim());
    expect(relaunchedPid).toBeGreaterThan(0);

    // The relaunched app serves its page again on the same DevTools port.
    const port = app!.devToolsPort;
    let page: { id: string } | undefined;
    for (let i = 0; i < 300 && !page; i++) {
      const targets = (await CDP.List({ host: '127.0.0.1', port }).catch(() => [])) as Array<{ id: string; type: string; url: string }>;
      page = targets.find((target) => target.type === 'page' && target.url.startsWith('zarel://app/'));
      if (!page) await new Promise((done) => setTimeout(done, 100));
    }
    expect(page).toBeDefined();
    const client = await CDP({ host: '127.0.0.1', port, target: page!.id });
    try {
      await client.Runtime.enable();
      let hash = '';
      for (let i = 0; i < 300 && !hash.includes('unlock-vault'); i++) {
        hash = String((await client.Runtime.evaluate({ expression: 'location.hash', returnByValue: true })).result.value ?? '');
        if (!hash.includes('unlock-vault')) await new Promise((done) => setTimeout(done, 100));
      }
      expect(hash).toContain('unlock-vault');
    } finally {
      await client.close();
    }
  });
});
