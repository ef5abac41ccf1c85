// The secrets-manager tools of the dev workspace in the real desktop app: a
// pasted .env of several services added at once, one-click and keyboard
// copies through the system clipboard, the generator, the secret history
// behind the master password, the trash, stars and sorting, expiry
// reminders, a form kept across a lock and a quit, the project dialog's type and tags,
// and a config file without an extension imported.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { fileHolding } from '../../web/runtime/testing/fileScan';
import { DesktopApp, VirtualDisplay } from './desktopApp';
import { createVaultThroughScreens, prepareVaultWorkspace } from './vaultWorkspace';
import { present, sel, workspacePage } from './workspacePage';
import { clipboardTargets, readClipboard } from './xClipboard';

const PASSWORD = 'workspace tools e2e password';
const LARAVEL_ENV = [
  'APP_NAME=Shop',
  'APP_KEY=base64:3q2+7w8l9k0jH1gF2dS3aP4oI5uY6tR7eW8qA9zX0cV=',
  'DB_CONNECTION=pgsql',
  'DB_HOST=db.internal',
  'DB_PORT=5432',
  'DB_DATABASE=shop',
  'DB_USERNAME=sail',
  'DB_PASSWORD=pg-s3cret',
  'REDIS_HOST=cache.internal',
  'REDIS_PASSWORD=r3dis-pw',
  'REDIS_PORT=6379',
  'MAIL_MAILER=smtp',
  'MAIL_HOST=smtp.example.com',
  'MAIL_PORT=587',
  'MAIL_USERNAME=mailer@example.com',
  'MAIL_PASSWORD=m4il-pw',
].join('\n');

describe('dev workspace tools in the desktop app', () => {
  let display: VirtualDisplay;
  let app: DesktopApp;
  let page: ReturnType<typeof workspacePage>;
  const workspace = prepareVaultWorkspace('Tools Vault');

  beforeAll(async () => {
    display = await VirtualDisplay.start();
    app = await workspace.launch(display);
    page = workspacePage(app);
    await createVaultThroughScreens(app, workspace.vaultDir, PASSWORD);
  });

  afterAll(async () => {
    await app?.stop();
    display?.stop();
  });

  // Whatever a failed test left open is closed, so the next one starts on a quiet page.
  beforeEach(async () => {
    if (!app) return;
    await app.evaluate(`document.querySelectorAll('[data-testid=dialog-close], [data-testid=item-form-cancel], [data-testid=confirm-cancel]').forEach((close) => close.click()); true`);
    await app.press('Escape');
  });

  const cardNames = () => app.evaluate<string[]>(`[...document.querySelectorAll('[data-testid=workspace-item]')].map((card) => card.dataset.itemName)`);
  /** Clicks a button of the named card as the user would. */
  const onCard = (name: string, testId: string) => app.evaluate(`${page.card(name)}.querySelector(${sel(testId)}).click()`, true);
  /** What the system clipboard holds once it holds `expected`, or what it held when the wait ended. */
  async function clipboardBecomes(expected: string): Promise<string | null> {
    for (let tries = 0; tries < 50; tries++) {
      const held = await readClipboard(display);
      if (held === expected) return held;
      await new Promise((done) => setTimeout(done, 100));
    }
    return readClipboard(display);
  }

  it('adds every service of a pasted .env at once, and copies an account and a secret in one click or one key', async () => {
    await page.freshProject('Shop');
    await app.click('dev-workspace-paste');
    await page.fill('paste-input', LARAVEL_ENV);
    await app.click('paste-recognize');
    await app.waitUntil('the services', present('paste-services'));
    // The database, the cache, the mail server, and the app's own settings (its key among them).
    expect(await app.evaluate<number>(`document.querySelectorAll('[data-testid=paste-services] li').length`)).toBe(4);
    expect(await app.textOf('paste-services')).toContain('其余设置');
    // Secrets of the snippet show masked: the app key, the Redis password kept under its own name.
    expect(await app.textOf('paste-field-key')).not.toContain('3q2+7w8');
    expect(await app.textOf('paste-kept-REDIS_PASSWORD')).not.toContain('r3dis-pw');
    await page.photograph('workspace-paste-services.zh-CN.png');

    await app.click('paste-services-add-all');
    // The app's own settings hold its key but name no provider: they open in the form for the user to finish.
    await app.waitUntil('three cards and the form', `document.querySelectorAll('[data-testid=workspace-item]').length === 3 && ${present('item-form')}`);
    await page.fill('item-field-provider', 'Laravel');
    await app.click('item-form-save');
    await app.waitUntil('four cards', `document.querySelectorAll('[data-testid=workspace-item]').length === 4`);
    const names = await cardNames();
    expect(names).toHaveLength(4);
    const database = names.find((name) => name.startsWith('POSTGRESQL'))!;
    const cache = names.find((name) => name.startsWith('Redis'))!;
    expect(names.some((name) => name.startsWith('SMTP'))).toBe(true);
    // Nothing of the paste is left out: the app key is the secret of the fourth.
    const settings = names.find((name) => ![database, cache].includes(name) && !name.startsWith('SMTP'))!;
    await onCard(settings, 'workspace-item-copy-secret');
    expect(await clipboardBecomes('base64:3q2+7w8l9k0jH1gF2dS3aP4oI5uY6tR7eW8qA9zX0cV=')).toBe('base64:3q2+7w8l9k0jH1gF2dS3aP4oI5uY6tR7eW8qA9zX0cV=');

    await onCard(database, 'workspace-item-copy-secret');
    expect(await clipboardBecomes('pg-s3cret')).toBe('pg-s3cret');
    expect(await clipboardTargets(display)).toContain('x-kde-passwordManagerHint');
    await onCard(database, 'workspace-item-copy-account');
    expect(await clipboardBecomes('sail')).toBe('sail');

    // "c" copies the secret of the config in focus.
    await app.evaluate(`${page.card(cache)}.querySelector('[data-testid=workspace-item-open]').focus(); true`);
    await app.press('c', 'KeyC', 67);
    expect(await clipboardBecomes('r3dis-pw')).toBe('r3dis-pw');
    // "/" goes to the search.
    await app.press('/', 'Slash', 191);
    await app.waitUntil('the search in focus', `document.activeElement === document.querySelector(${sel('dev-workspace-search')})`);
  });

  it('generates a password in the form, keeps the one it replaced in the history behind the master password, and restores it', async () => {
    const [database] = (await cardNames()).filter((name) => name.startsWith('POSTGRESQL'));
    await onCard(database!, 'workspace-item-edit');
    await app.click('item-field-password-generate');
    await app.waitUntil('the generator', present('secret-generator'));
    const generated = await app.textOf('generator-value');
    expect(generated).toHaveLength(24);
    await page.photograph('workspace-generator.zh-CN.png');
    await app.click('generator-use');
    expect(await app.evaluate<string>(`document.querySelector(${sel('item-field-password')}).value`)).toBe(generated);
    await app.click('item-form-save');
    await page.notice('保存成功');

    await onCard(database!, 'workspace-item-open');
    await app.click('secret-history-open');
    await app.waitUntil('the password prompt', present('password-prompt-input'));
    await app.type('password-prompt-input', 'not the password');
    await app.click('password-prompt-confirm');
    await app.waitUntil('the refusal', present('password-prompt-error'));
    await page.fill('password-prompt-input', PASSWORD);
    await app.click('password-prompt-confirm');
    await app.waitUntil('the history', present('secret-history-password'));
    await app.evaluate(`document.querySelector('[data-testid=secret-history-password] [data-testid$=-reveal]').click(); true`);
    expect(await app.evaluate<string>(`document.querySelector('[data-testid=secret-history-password] .secret-text').textContent`)).toBe('pg-s3cret');
    await page.photograph('workspace-secret-history.zh-CN.png');

    await app.evaluate(`document.querySelector('[data-testid=secret-history-password] [data-testid^=secret-history-restore-]').click(); true`);
    await app.click('confirm-ok');
    await page.notice('已恢复旧值');
    await app.evaluate(`document.querySelector('[data-testid=item-detail-secret-password-reveal]').click(); true`);
    expect(await app.textOf('item-detail-secret-password-text')).toBe('pg-s3cret');
    await app.press('Escape');
  });

  it('deletes to the trash and restores from it, lists starred configs first, and reminds of an expiry', async () => {
    const names = await cardNames();
    const cache = names.find((name) => name.startsWith('Redis'))!;
    const database = names.find((name) => name.startsWith('POSTGRESQL'))!;
    await onCard(cache, 'workspace-item-more');
    await app.waitUntil('the card menu', `!!${page.card(cache)}.querySelector('[data-testid=workspace-item-delete]')`);
    await onCard(cache, 'workspace-item-delete');
    expect(await app.textOf('confirm-dialog')).toContain('回收站');
    await app.click('confirm-ok');
    await app.waitUntil('the card to go', `!${page.card(cache)}`);
    await app.click('dev-workspace-trash');
    await app.waitUntil('the trash', `!!document.querySelector('[data-trash-name=${JSON.stringify(cache)}]')`);
    await page.photograph('workspace-trash.zh-CN.png');
    await app.evaluate(`document.querySelector('[data-trash-name=${JSON.stringify(cache)}] [data-testid^=trash-restore-]').click(); true`);
    await app.waitUntil('the card back', `!!${page.card(cache)}`);
    await app.press('Escape');

    // The cache was added after the database; starred, it comes first.
    const databaseSection = () => app.evaluate<string[]>(`[...document.querySelectorAll('[data-testid=dev-workspace-section-database] [data-testid=workspace-item]')].map((card) => card.dataset.itemName)`);
    expect(await databaseSection()).toEqual([database, cache]);
    await onCard(cache, 'workspace-item-star');
    await app.waitUntil('the cache first', `document.querySelector('[data-testid=dev-workspace-section-database] [data-testid=workspace-item]').dataset.itemName === ${JSON.stringify(cache)}`);

    await onCard(database, 'workspace-item-edit');
    await app.evaluate(`document.querySelector('[data-testid=item-form-advanced]').open = true; true`);
    await app.evaluate(`(() => { const field = document.querySelector(${sel('item-form-expires')}); field.value = '2020-01-31'; field.dispatchEvent(new Event('input', { bubbles: true })); })()`);
    await app.click('item-form-save');
    await app.waitUntil('the expired badge', `${page.card(database)}.querySelector('[data-testid=workspace-item-status]')?.textContent.includes('已过期')`);
    await page.photograph('workspace-cards-tools.zh-CN.png');
    await app.click('nav-dashboard');
    await app.waitUntil('the reminder', `document.querySelector(${sel('dashboard-reminders')})?.textContent.includes(${JSON.stringify(database)})`);
    expect(await app.textOf('dashboard-reminder-expired')).toContain('2020');
    await page.photograph('workspace-dashboard-reminders.zh-CN.png');
  });

  it.each([
    ['the vault locks', 'lock'],
    ['the vault locks and the app quits', 'lock and quit'],
    ['the app quits with the vault open', 'quit'],
  ] as const)('keeps a form left open when %s, and opens it again after the next unlock', async (_, how) => {
    const name = `Half-typed login (${how})`;
    const password = `typed-before-${how.replace(/ /g, '-')}`;
    await app.click('nav-dev-workspace');
    await app.waitUntil('the cards', present('workspace-item'));
    await app.click('dev-workspace-add');
    await app.click('template-option-login-account');
    await page.fill('item-field-name', name);
    await page.fill('item-field-username', 'ops');
    await page.fill('item-field-password', password);
    if (how !== 'quit') {
      await app.evaluate(`document.querySelector(${sel('sidebar-lock')}).click(); true`);
      await app.waitUntil('the unlock screen', present('unlock-password'), 120_000);
      expect(await app.evaluate<boolean>(`document.body.textContent.includes(${JSON.stringify(password)})`)).toBe(false);
    }
    if (how !== 'lock') {
      await app.stop();
      // Kept sealed: no file of the app or the vault holds what was typed.
      expect(await fileHolding(workspace.dataHome, password)).toBeUndefined();
      expect(await fileHolding(workspace.vaultDir, password)).toBeUndefined();
      app = await workspace.launch(display);
      page = workspacePage(app);
    }
    await app.type('unlock-password', PASSWORD);
    await app.click('unlock-submit');
    await app.waitUntil('the console', present('nav-dev-workspace'), 120_000);
    await app.click('nav-dev-workspace');
    await app.waitUntil('the form again', present('item-form'));
    expect(await app.evaluate<string>(`document.querySelector(${sel('item-field-name')}).value`)).toBe(name);
    expect(await app.evaluate<string>(`document.querySelector(${sel('item-field-password')}).value`)).toBe(password);
    await app.click('item-form-save');
    await app.waitUntil('the saved login', `!!${page.card(name)}`);
  });

  it('edits the project type and tags, and imports a config file that has no extension', async () => {
    await app.click('project-switcher');
    await app.click('project-switcher-manage');
    await app.waitUntil('the projects page', present('projects-page'));
    await app.click('projects-rename');
    await app.chooseOption('project-type', 'client');
    await page.fill('project-tags', 'php, laravel');
    await page.submitProject();
    await app.waitUntil('the project type', `document.querySelector(${sel('projects-page')}).textContent.includes('客户项目')`);

    const credentials = join(workspace.workDir, 'credentials');
    writeFileSync(credentials, '[default]\naws_access_key_id = AKIAIOSFODNN7EXAMPLE\naws_secret_access_key = wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY\nregion = us-west-2\n');
    await app.click('nav-dev-workspace');
    await app.click('open-import-wizard');
    await app.click('import-menu-structured-config');
    await app.waitUntil('the file field', present('import-file'));
    expect(await app.evaluate<boolean>(`document.querySelector(${sel('import-file')}).hasAttribute('accept')`)).toBe(false);
    const { root } = await app.client.DOM.getDocument();
    const { nodeId } = await app.client.DOM.querySelector({ nodeId: root.nodeId, selector: '[data-testid=import-file]' });
    await app.client.DOM.setFileInputFiles({ nodeId, files: [credentials] });
    await app.waitUntil('the review', present('import-review-item'));
    expect(await app.textOf('import-encoding')).toContain('UTF-8');
    expect(await app.textOf('import-review-item')).toContain('AWS');
  });

  it('opens each pasted service that misses a field in the form, one after another', async () => {
    await page.freshProject('Services');
    await app.click('dev-workspace-paste');
    await page.fill('paste-input', ['DB_HOST=db.internal', 'DB_DATABASE=shop', 'DB_USERNAME=sail', 'DB_PASSWORD=pg-s3cret', 'ORDERS_API_TOKEN=tok-orders-1', 'ORDERS_API_BASE=https://orders.example.com', 'BILLING_API_TOKEN=tok-billing-2', 'BILLING_API_BASE=https://billing.example.com'].join('\n'));
    await app.click('paste-recognize');
    await app.waitUntil('the services', present('paste-services'));
    await app.click('paste-services-add-all');
    for (const [provider, endpoint] of [['Orders', 'https://orders.example.com'], ['Billing', 'https://billing.example.com']] as const) {
      await app.waitUntil(`the form of ${provider}`, `document.querySelector(${sel('item-field-endpoint')})?.value === ${JSON.stringify(endpoint)}`);
      await page.fill('item-field-provider', provider);
      await app.click('item-form-save');
    }
    await app.waitUntil('three cards', `document.querySelectorAll('[data-testid=workspace-item]').length === 3 && !${present('item-form')}`);
  });

  it('shows the tools in English and in the dark theme', async () => {
    await app.chooseOption('theme-select', 'dark');
    await app.chooseOption('language-select', 'en-US');
    try {
      const [database] = (await cardNames()).filter((name) => name.startsWith('MYSQL'));
      await onCard(database!, 'workspace-item-edit');
      await app.click('item-field-password-generate');
      await app.click('generator-mode-words');
      await app.waitUntil('a passphrase', `document.querySelector(${sel('generator-value')}).textContent.includes('-')`);
      await page.photograph('workspace-generator.en-US.dark.png');
      await app.click('item-form-cancel');

      await onCard(database!, 'workspace-item-more');
      await onCard(database!, 'workspace-item-delete');
      await app.click('confirm-ok');
      await app.click('dev-workspace-trash');
      await app.waitUntil('the trash', `!!document.querySelector('[data-trash-name=${JSON.stringify(database)}]')`);
      await page.photograph('workspace-trash.en-US.dark.png');
      await app.evaluate(`document.querySelector('[data-trash-name=${JSON.stringify(database)}] [data-testid^=trash-restore-]').click(); true`);
      await app.waitUntil('the card back', `!!${page.card(database!)}`);
      await app.press('Escape');

      await app.click('nav-dashboard');
      await app.waitUntil('the reminder', `!!document.querySelector(${sel('dashboard-reminder-expired')})`);
      expect(await app.textOf('dashboard-reminders')).toMatch(/expired/i);
      await page.photograph('workspace-dashboard-reminders.en-US.dark.png');
    } finally {
      await app.chooseOption('language-select', 'zh-CN');
      await app.chooseOption('theme-select', 'light');
    }
  });
});
