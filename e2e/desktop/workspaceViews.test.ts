// The dev workspace's pages in the real desktop app: projects made, renamed,
// archived and restored; a connection string pasted onto the page, saved and
// copied as .env through the system clipboard; a one-time code shown; and a
// photograph of every page in both languages and both themes.
import { execFile, spawn } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { existsSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { parse as parseEnv } from 'dotenv';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { DesktopApp, VirtualDisplay, waitFor } from './desktopApp';
import { createVaultThroughScreens, prepareVaultWorkspace } from './vaultWorkspace';
import { present, sel, workspacePage } from './workspacePage';
import { clipboardTargets } from './xClipboard';

const PASSWORD = 'workspace views e2e password';
const DB_PASSWORD = 'p@ss w0rd#x';
const CONNECTION = `postgresql://orders_app:${encodeURIComponent(DB_PASSWORD)}@db.internal.example.com:6432/orders`;
// The RFC 6238 test seed ("12345678901234567890") in Base32.
const TOTP_SEED = 'GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ';


/** The TOTP of one time step, computed here as the oracle. */
function totp(seed: Buffer, step: number, hash = 'sha1', digits = 6): string {
  const counter = Buffer.alloc(8);
  counter.writeBigUInt64BE(BigInt(step));
  const mac = createHmac(hash, seed).update(counter).digest();
  const offset = mac[mac.length - 1]! & 0x0f;
  return String((mac.readUInt32BE(offset) & 0x7fffffff) % 10 ** digits).padStart(digits, '0');
}

describe('dev workspace pages in the desktop app', () => {
  let display: VirtualDisplay;
  let app: DesktopApp;
  const workspace = prepareVaultWorkspace('Workspace Vault');

  let page: ReturnType<typeof workspacePage>;

  beforeAll(async () => {
    display = await VirtualDisplay.start();
    app = await workspace.launch(display);
    page = workspacePage(app);
    await createVaultThroughScreens(app, workspace.vaultDir, PASSWORD);
  });

  const fill = (testId: string, text: string) => page.fill(testId, text);
  const clickAsUser = (testId: string) => page.clickAsUser(testId);
  const photograph = (name: string) => page.photograph(name);
  const submitProject = () => page.submitProject();
  const freshProject = (name: string) => page.freshProject(name);

  afterAll(async () => {
    await app?.stop();
    display?.stop();
  });

  // Whatever a failed test left open is closed, so the next one starts on a quiet page.
  beforeEach(async () => {
    if (!app) return;
    await app.evaluate(`document.querySelectorAll('[data-testid=dialog-close], [data-testid=item-form-cancel]').forEach((close) => close.click()); true`);
    await app.press('Escape');
  });

  const onDisplay = () => ({ ...process.env, DISPLAY: display.name });

  /** Puts text on the display's clipboard, as another program would. */
  async function putOnClipboard(text: string): Promise<void> {
    const owner = spawn('xclip', ['-selection', 'clipboard', '-i'], { env: onDisplay(), stdio: ['pipe', 'ignore', 'ignore'] });
    owner.stdin.end(text);
    // xclip keeps serving the text in the background; the first process is done once it forked.
    await new Promise((done) => owner.once('exit', done));
    // The forked server may take the selection a moment later.
    for (let tries = 0; tries < 50 && (await readClipboard().catch(() => '')) !== text; tries++) {
      await new Promise((done) => setTimeout(done, 100));
    }
    expect(await readClipboard()).toBe(text);
  }

  async function readClipboard(): Promise<string> {
    const { stdout } = await promisify(execFile)('xclip', ['-selection', 'clipboard', '-o'], { env: onDisplay() });
    return stdout;
  }

  const projectNames = () =>
    app.evaluate<string[]>(`[...document.querySelectorAll('[data-testid=projects-row]')].map((row) => row.dataset.projectName)`);

  it('creates, renames, archives and restores projects', async () => {
    // Without projects the switcher offers to add one.
    expect(await app.textOf('project-switcher')).toContain('添加项目');
    await app.click('project-switcher');
    await fill('project-name', 'Storefront');
    await fill('project-affiliation', 'ACME');
    await submitProject();
    await app.waitUntil('the new project to be current', `document.querySelector(${sel('project-switcher')}).textContent.includes('Storefront')`);

    await app.click('project-switcher');
    await app.click('project-switcher-manage');
    await app.waitUntil('the projects page', present('projects-page'));
    await app.click('projects-create');
    await fill('project-name', 'Back office');
    await submitProject();
    await app.waitUntil('the second project', `document.querySelectorAll('[data-testid=projects-row]').length === 2`);
    await app.waitUntil('the second project chosen', `document.querySelector(${sel('projects-detail-name')})?.textContent.includes('Back office')`);

    await app.evaluate(`document.querySelector('[data-testid=projects-row][data-project-name="Storefront"]').click()`);
    await app.click('projects-rename');
    await fill('project-name', 'Storefront Web');
    await submitProject();
    await app.waitUntil('the new name', `document.querySelector(${sel('projects-detail-name')}).textContent.includes('Storefront Web')`);

    await app.click('projects-archive');
    await app.waitUntil('the archived badge', present('projects-detail-archived'));
    expect(await projectNames()).toEqual(['Back office', 'Storefront Web']);
    await app.click('projects-archive');
    await app.waitUntil('the badge to go', `!${present('projects-detail-archived')}`);
    expect(await projectNames()).toEqual(['Back office', 'Storefront Web']);
    await photograph('workspace-projects-flow.png');
  });

  it('recognises a connection string pasted onto the page, saves it and copies it as .env', async () => {
    await freshProject('Orders');

    await putOnClipboard(CONNECTION);
    await app.evaluate('document.activeElement?.blur(); true');
    await app.client.Input.dispatchKeyEvent({ type: 'rawKeyDown', key: 'v', code: 'KeyV', windowsVirtualKeyCode: 86, modifiers: 2 });
    await app.client.Input.dispatchKeyEvent({ type: 'keyUp', key: 'v', code: 'KeyV', windowsVirtualKeyCode: 86, modifiers: 2 });
    await app.waitUntil('the recognition', present('paste-result'));
    expect(await app.textOf('paste-suggested-type')).toBe('数据库');
    expect(await app.evaluate<string>(`document.querySelector(${sel('paste-input')}).value`)).toBe(CONNECTION);
    await photograph('workspace-paste-drawer.zh-CN.png');

    await app.click('paste-apply');
    await app.waitUntil('the item form', present('item-form'));
    expect(await app.evaluate<string>(`document.querySelector(${sel('item-field-host')}).value`)).toBe('db.internal.example.com');
    await fill('item-field-name', 'Orders DB');
    await app.click('item-form-save');
    await app.waitUntil('the saved card', `document.querySelector('[data-testid=workspace-item][data-item-name="Orders DB"]') !== null`);
    expect(await app.textOf('workspace-item-summary')).toBe('db.internal.example.com:6432 · orders');

    await app.click('workspace-item-copy');
    await clickAsUser('copy-format-env');
    await app.waitUntil('the copy notice', `[...document.querySelectorAll('[data-testid=notification-message]')].some((note) => note.textContent.includes('.env'))`);
    expect(await clipboardTargets(display)).toContain('x-kde-passwordManagerHint');
    const copied = parseEnv(await readClipboard());
    expect(copied).toMatchObject({
      DB_TYPE: 'postgresql',
      DB_HOST: 'db.internal.example.com',
      DB_PORT: '6432',
      DB_NAME: 'orders',
      DB_USER: 'orders_app',
      DB_PASSWORD,
    });
  });

  it("saves and copies the project's .env and saves the workspace package, secrets readable by the owner alone", async () => {
    // The Orders project of the test before, with its database and its password.
    await app.click('dev-workspace-export');
    await app.click('export-project-env');
    await app.waitUntil('the export dialog', present('project-export'));
    const envFile = join(workspace.workDir, 'orders.env');
    workspace.answerDialog('export_secret_file', envFile);
    await app.click('project-export-save');
    // Every value goes into the file in clear: the user is told so and confirms first.
    await app.waitUntil('the plain-text warning', present('confirm-ok'));
    expect(existsSync(envFile)).toBe(false);
    expect(await app.textOf('confirm-dialog')).toContain('明文');
    await app.click('confirm-ok');
    await waitFor('the .env file', async () => (existsSync(envFile) ? true : undefined));
    expect(parseEnv(readFileSync(envFile, 'utf8'))).toMatchObject({ DB_HOST: 'db.internal.example.com', DB_PASSWORD });
    expect(statSync(envFile).mode & 0o777).toBe(0o600);

    await clickAsUser('project-export-copy');
    await app.waitUntil('the copy notice', `[...document.querySelectorAll('[data-testid=notification-message]')].some((note) => note.textContent === '已复制，30 秒后从剪贴板清除')`);
    expect(parseEnv(await readClipboard())).toMatchObject({ DB_PASSWORD });
    expect(await clipboardTargets(display)).toContain('x-kde-passwordManagerHint');
    await app.evaluate(`document.querySelector('[data-testid=dialog-close]').click(); true`);

    const packageFile = join(workspace.workDir, 'workspace-package.json');
    workspace.answerDialog('export_secret_file', packageFile);
    await app.click('dev-workspace-export');
    await app.click('export-package');
    await app.click('confirm-ok');
    await waitFor('the package file', async () => (existsSync(packageFile) ? true : undefined));
    expect(readFileSync(packageFile, 'utf8')).toContain(JSON.stringify(DB_PASSWORD));
    expect(statSync(packageFile).mode & 0o777).toBe(0o600);
  });

  it('shows the current one-time code of an account that holds a TOTP seed or an otpauth:// URI', async () => {
    await freshProject('Logins');
    const seed = Buffer.from('12345678901234567890');
    const accounts = [
      { name: 'Admin login', secret: TOTP_SEED, hash: 'sha1', digits: 6, period: 30 },
      { name: 'Ops login of the payments reconciliation service', secret: `otpauth://totp/ACME:ops%40example.com?secret=${TOTP_SEED}&algorithm=SHA256&digits=8&period=60&issuer=ACME`, hash: 'sha256', digits: 8, period: 60 },
    ];
    for (const { name, secret, hash, digits, period } of accounts) {
      await app.click('dev-workspace-add');
      await app.click('template-option-login-account');
      await fill('item-field-name', name);
      await fill('item-field-username', 'admin@example.com');
      await fill('item-field-password', 'correct horse');
      await fill('item-field-otpSecret', secret);
      await app.click('item-form-save');
      const card = `document.querySelector('[data-testid=workspace-item][data-item-name="${name}"]')`;
      await app.waitUntil(`the code of ${name}`, `${card}?.querySelector('[data-testid=one-time-code-value]') != null`);
      const shown = (await app.evaluate<string>(`${card}.querySelector('[data-testid=one-time-code-value]').textContent`)).replace(/\s/g, '');
      const step = Math.floor(Date.now() / (period * 1000));
      const expected = [totp(seed, step - 1, hash, digits), totp(seed, step, hash, digits), totp(seed, step + 1, hash, digits)];
      expect(expected.slice(0, 2)).toContain(shown);
      // The seed itself never shows on the card.
      expect(await app.evaluate<string>(`${card}.textContent`)).not.toContain(TOTP_SEED);

      await app.evaluate(`document.querySelectorAll('[data-testid=notification] button').forEach((close) => close.click()); true`);
      await app.evaluate(`${card}.querySelector('[data-testid=one-time-code-copy]').click()`, true);
      await app.waitUntil('the copy notice', `[...document.querySelectorAll('[data-testid=notification-message]')].some((note) => note.textContent === '已复制，30 秒后从剪贴板清除')`);
      expect(expected).toContain(await readClipboard());
      expect(await clipboardTargets(display)).toContain('x-kde-passwordManagerHint');
    }
  });

  it('photographs every workspace page in both languages and themes', async () => {
    for (const theme of ['light', 'dark']) {
      await app.chooseOption('theme-select', theme);
      for (const language of ['zh-CN', 'en-US']) {
        await app.chooseOption('language-select', language);
        for (const [name, hash, ready] of [
          ['dashboard', '#/dashboard', 'workspace-dashboard'],
          ['workspace', '#/dev-workspace', 'dev-workspace-title'],
          ['projects', '#/projects', 'projects-detail'],
        ] as const) {
          await app.evaluate(`location.hash = ${JSON.stringify(hash)}; true`);
          await app.waitUntil(`the ${name} page`, present(ready));
          await photograph(`workspace-${name}.${language}.${theme}.png`);
          if (name === 'dashboard' && language === 'en-US') {
            // Counts read as words do: one config, no "1 configs".
            const counts = await app.evaluate<string[]>(`[...document.querySelectorAll('[data-testid=dashboard-project] .small')].map((count) => count.textContent.trim())`);
            expect(counts).toContain('1 config · 0 docs');
          }
        }
        await app.evaluate(`location.hash = '#/dev-workspace'; true`);
        await app.click('dev-workspace-view-list');
        await photograph(`workspace-list.${language}.${theme}.png`);
        // Every name reads whole in a row, and a name cut anyway is given whole on hover.
        const names = await app.evaluate<{ name: string; title: string; cut: boolean }[]>(`[...document.querySelectorAll('[data-testid=workspace-item-name]')].map((name) =>
          ({ name: name.textContent, title: name.title, cut: name.scrollHeight > name.clientHeight + 1 || name.scrollWidth > name.clientWidth + 1 }))`);
        expect(names.map(({ name }) => name)).toContain('Ops login of the payments reconciliation service');
        for (const { name, title, cut } of names) expect({ name, title, cut }).toEqual({ name, title: name, cut: false });
        await app.click('dev-workspace-view-grid');
        await app.click('project-switcher');
        await app.waitUntil('the switcher panel', present('project-switcher-panel'));
        await photograph(`workspace-project-switcher.${language}.${theme}.png`);
        await app.press('Escape');
        await app.waitUntil('the panel to close', `!${present('project-switcher-panel')}`);
        await app.click('dev-workspace-add');
        await app.waitUntil('the template picker', present('template-picker'));
        await photograph(`workspace-template-picker.${language}.${theme}.png`);
        await app.click('template-option-server');
        await app.waitUntil('the item form', present('item-form'));
        await photograph(`workspace-item-form.${language}.${theme}.png`);
        await app.click('item-form-cancel');
        await app.evaluate(`document.querySelector('[data-testid=workspace-item-open]').click()`);
        await app.waitUntil('the detail drawer', present('item-detail'));
        await photograph(`workspace-item-detail.${language}.${theme}.png`);
        await app.click('item-detail-close');
      }
    }
    await app.chooseOption('language-select', 'zh-CN');
    await app.chooseOption('theme-select', 'light');
  });
});
