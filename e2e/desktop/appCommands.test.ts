// The application menu's commands and shortcuts in the real desktop host:
// run_app_command by id with and without a critical operation, and the
// keys pressed on the real keyboard with the web view focused.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import CDP from 'chrome-remote-interface';
import { describe, expect, it } from 'vitest';
import { appBinary, artifactsDir, type DesktopApp, pageInvoke } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { createVaultThroughScreens } from './vaultWorkspace';

const PASSWORD = 'app commands e2e password';
const REASON = 'Uploading vault';

const prelude = `
  window.__store = (name) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get(name);
  window.__route = () => document.querySelector('#app').__vue_app__.config.globalProperties.$router.currentRoute.value.fullPath;
  window.__zoom = () => parseFloat(document.documentElement.style.zoom || '1');
  window.__projectDocs = 0;
  window.addEventListener('zarel-open-project-docs', () => (window.__projectDocs += 1));
  window.__marker = 'before reload';
  window.__ZAREL_NATIVE__.ready.then((host) => host.hostEvent.connect((name) => {
    if (name === 'before-quit') sessionStorage.setItem('e2e-before-quit', String((Number(sessionStorage.getItem('e2e-before-quit')) || 0) + 1));
  }));
  true`;

describe('app commands and shortcuts in the desktop app', () => {
  let app: DesktopApp | undefined;
  const session = useDesktopSession('Commands Vault');
  const { workspace, launch } = session;

  const run = (id: string) => app!.evaluate<null>(`__e2eInvoke('run_app_command', { command: ${JSON.stringify(id)} })`);
  const invoke = <T>(command: string, args: object = {}) => app!.evaluate<T>(`__e2eInvoke(${JSON.stringify(command)}, ${JSON.stringify(args)})`);
  const setCritical = (active: boolean) => invoke('set_critical_operation_active', { active, reason: active ? REASON : null });
  const eventsSince = async (mark: number) =>
    (await app!.evaluate<{ name: string; payload: unknown }[]>('window.__e2eEvents')).slice(mark).filter((event) => event.name !== 'window-resized');
  const eventCount = () => app!.evaluate<number>('window.__e2eEvents.length');
  const visible = () => app!.evaluate<boolean>(`document.visibilityState === 'visible'`);
  const settle = () => new Promise((done) => setTimeout(done, 300));
  const devtoolsPages = async () => {
    const port = app!.devToolsPort;
    const targets = (await CDP.List({ host: '127.0.0.1', port })) as Array<{ type: string; url: string }>;
    return targets.filter((target) => target.url.startsWith('devtools://')).length;
  };

  async function unlock() {
    await app!.waitUntil('the unlock screen', `__route() === '/unlock-vault'`);
    await app!.type('unlock-password', PASSWORD);
    await app!.click('unlock-submit');
    await app!.waitUntil('the dashboard', `__route() === '/dashboard'`);
  }

  async function reattach() {
    await app!.waitUntil('the page after the reload', `!!document.querySelector('#app')?.children.length && !window.__marker`);
    await app!.evaluate(pageInvoke);
    await app!.evaluate(prelude);
  }

  it('refuses the guarded commands during a critical operation and runs everything else', async () => {
    app = await launch();
    await createVaultThroughScreens(app, workspace.vaultDir, PASSWORD);
    await app.evaluate(pageInvoke);
    await app.evaluate(prelude);

    // Guarded ids: refused with the page told which action, and nothing else happens.
    await setCritical(true);
    for (const id of ['lock-vault', 'switch-vault', 'close-window', 'reload', 'force-reload', 'quit']) {
      const mark = await eventCount();
      expect(await run(id)).toBeNull();
      await settle();
      expect(await eventsSince(mark), id).toEqual([{ name: 'critical-operation-blocked', payload: { action: id, reason: REASON } }]);
      expect(await visible(), id).toBe(true);
      expect(await app.evaluate<string>('window.__marker'), id).toBe('before reload');
      expect(await app.evaluate<string>('__route()'), id).toBe('/dashboard');
      expect(app.process.exitCode, id).toBeNull();
    }
    // Everything else still runs.
    const mark = await eventCount();
    await run('zoom-in');
    await app.waitUntil('zoom 1.1', '__zoom() === 1.1');
    await run('reset-zoom');
    await app.waitUntil('zoom 1', '__zoom() === 1');
    await run('hide');
    await app.waitUntil('the window hidden', `document.visibilityState === 'hidden'`);
    await run('show-all');
    await app.waitUntil('the window shown', `document.visibilityState === 'visible'`);
    await run('open-project-docs');
    await app.waitUntil('the project docs event', 'window.__projectDocs === 1');
    expect(await eventsSince(mark)).toEqual([]);
    await setCritical(false);

    // Zoom keeps within 0.5 and 3: three steps in are 1.30, thirty out stop at 0.5, thirty in at 3.
    for (let i = 0; i < 3; i++) await run('zoom-in');
    await app.waitUntil('zoom 1.3', '__zoom() === 1.3');
    for (let i = 0; i < 30; i++) await run('zoom-out');
    await app.waitUntil('zoom 0.5', '__zoom() === 0.5');
    for (let i = 0; i < 30; i++) await run('zoom-in');
    await app.waitUntil('zoom 3', '__zoom() === 3');
    await run('reset-zoom');
    await app.waitUntil('zoom 1', '__zoom() === 1');

    // Fullscreen and maximise toggle, and twice is back where it was.
    for (const [id, query] of [
      ['fullscreen', 'window_is_fullscreen'],
      ['toggle-maximize-window', 'window_is_maximized'],
    ] as const) {
      expect(await invoke<boolean>(query), id).toBe(false);
      await run(id);
      await app.waitUntil(`${id} on`, `__e2eInvoke('${query}')`);
      await run(id);
      await app.waitUntil(`${id} off`, `__e2eInvoke('${query}').then((on) => !on)`);
    }

    // Hide, hide others and close all hide the window to the tray; show all brings it back.
    for (const id of ['hide', 'hide-others', 'close-window']) {
      await run(id);
      await app.waitUntil(`${id} to hide the window`, `document.visibilityState === 'hidden'`);
      await run('show-all');
      await app.waitUntil('the window back', `document.visibilityState === 'visible'`);
    }
    expect(app.process.exitCode).toBeNull();

    // The editing commands act on the focused field.
    await app.evaluate(`(() => { const field = document.createElement('textarea'); field.id = 'e2e-field'; document.body.append(field); field.focus(); return true; })()`);
    await app.client.Input.insertText({ text: 'typed words' });
    await run('select-all');
    await app.waitUntil('all selected', `(() => { const f = document.querySelector('#e2e-field'); return f.selectionStart === 0 && f.selectionEnd === 11; })()`);
    await run('undo');
    await app.waitUntil('the typing undone', `document.querySelector('#e2e-field').value === ''`);
    await run('redo');
    await app.waitUntil('the typing redone', `document.querySelector('#e2e-field').value === 'typed words'`);
    await app.evaluate(`document.querySelector('#e2e-field').remove(); true`);

    // Developer tools open in a window of their own, once however often asked.
    expect(await devtoolsPages()).toBe(0);
    await run('toggle-devtools');
    await app.waitUntil('the developer tools', 'true');
    for (let i = 0; i < 50 && (await devtoolsPages()) === 0; i++) await settle();
    await run('toggle-devtools');
    await settle();
    expect(await devtoolsPages()).toBe(1);

    // Text that is no id does nothing, whatever it says.
    const before = await eventCount();
    expect(await run("window.__marker = 'run from the page'")).toBeNull();
    expect(await run('')).toBeNull();
    await settle();
    expect(await app.evaluate<string>('window.__marker')).toBe('before reload');
    expect(await eventsSince(before)).toEqual([]);

    // Reloads ask the page to save first: an edit still waiting for its autosave survives them.
    for (const [index, id] of ['reload', 'force-reload'].entries()) {
      const text = ` typed before ${id}`;
      await app.click('nav-notes');
      await app.waitUntil('a document in the editor', `!!document.querySelector('[data-testid=document-editor] .ProseMirror') && !!__store('files').currentFile`);
      await app.evaluate(`document.querySelector('[data-testid=document-editor] .ProseMirror').focus(); true`);
      await app.client.Input.insertText({ text });
      const documentId = await app.evaluate<string>(`__store('files').currentFile.id`);
      await run(id);
      await reattach();
      expect(await app.evaluate<string | null>(`sessionStorage.getItem('e2e-before-quit')`), id).toBe(String(index + 1));
      await unlock();
      expect(await app.evaluate<string>(`__store('files').loadContent(${JSON.stringify(documentId)})`), id).toContain(text.trim());
      await app.evaluate(`window.__marker = 'before reload'; true`);
    }

    // Lock and switch go to the page as host events.
    let mark2 = await eventCount();
    await run('lock-vault');
    await app.waitUntil('the unlock screen', `__route() === '/unlock-vault'`);
    expect((await eventsSince(mark2)).map((event) => event.name)).toEqual(['lock-vault']);
    await unlock();
    mark2 = await eventCount();
    await run('switch-vault');
    await app.waitUntil('the welcome screen', `__route().startsWith('/welcome')`);
    expect((await eventsSince(mark2)).map((event) => event.name)).toEqual(['switch-vault']);

    // Quit saves first, then ends the app.
    const exited = new Promise<number | null>((done) => app!.process.once('exit', (code) => done(code)));
    await run('quit').catch(() => null);
    expect(await exited).toBe(0);
  });

  it('takes the menu shortcuts from the keyboard with the web view focused and the menu bar hidden', async () => {
    await app?.stop();
    app = await launch();
    // The first test switched away from the vault: choose it again and load the page anew.
    await app.evaluate(pageInvoke);
    await invoke('vault_set_root', { vaultPath: workspace.vaultDir });
    await app.evaluate(`location.reload(); true`);
    await app.waitUntil('the page loaded anew', `!!document.querySelector('#app')?.children.length && !window.__e2eInvoke`);
    await app.evaluate(pageInvoke);
    await app.evaluate(prelude);
    await unlock();

    // The page hid the native menu bar: the web view has the whole window.
    expect(await app.evaluate<number>('window.innerHeight')).toBe(800);
    await invoke('set_menu_bar_visible', { visible: true });
    await app.waitUntil('the menu bar shown', 'window.innerHeight < 800');
    await session.display().screenshot(join(artifactsDir, 'app-menu-bar-zh.png'));
    await invoke('set_menu_bar_visible', { visible: false });
    await app.waitUntil('the menu bar hidden', 'window.innerHeight === 800');

    await app.evaluate(`document.querySelector('[data-testid=nav-dashboard]').focus(); true`);
    await app.pressKeys('ctrl+equal');
    await app.waitUntil('zoom in from the keyboard', '__zoom() === 1.1');
    await app.pressKeys('ctrl+minus');
    await app.waitUntil('zoom out from the keyboard', '__zoom() === 1');
    await app.pressKeys('ctrl+equal');
    await app.pressKeys('ctrl+0');
    await app.waitUntil('zoom reset from the keyboard', `document.documentElement.style.zoom === '1'`);
    await app.pressKeys('F11');
    await app.waitUntil('full screen from the keyboard', `__e2eInvoke('window_is_fullscreen')`);
    await app.pressKeys('F11');
    await app.waitUntil('full screen left', `__e2eInvoke('window_is_fullscreen').then((on) => !on)`);
    // A double click on the title bar's empty part leaves full screen.
    await app.pressKeys('F11');
    await app.waitUntil('full screen again', `__e2eInvoke('window_is_fullscreen')`);
    const spot = await app.evaluate<number>(`(() => {
      const bar = document.querySelector('[data-testid=titlebar]');
      for (let x = bar.clientWidth - 200; x > 0; x -= 10) if (document.elementFromPoint(x, 20) === bar) return x;
      return -1;
    })()`);
    expect(spot).toBeGreaterThan(0);
    for (const clickCount of [1, 2]) {
      await app.client.Input.dispatchMouseEvent({ type: 'mousePressed', x: spot, y: 20, button: 'left', clickCount });
      await app.client.Input.dispatchMouseEvent({ type: 'mouseReleased', x: spot, y: 20, button: 'left', clickCount });
    }
    await app.waitUntil('full screen left on a double click', `__e2eInvoke('window_is_fullscreen').then((on) => !on)`);
    // The page's own shortcut passes through the host's.
    await app.pressKeys('ctrl+shift+f');
    await app.waitUntil('the search dialog', `!!document.querySelector('[data-testid=global-search]')`);
    await app.evaluate(`document.querySelector('[data-testid=global-search-close]').click(); true`);
    await app.pressKeys('ctrl+l');
    await app.waitUntil('locked from the keyboard', `__route() === '/unlock-vault'`);
    await app.pressKeys('ctrl+w');
    await app.waitUntil('closed to the tray from the keyboard', `document.visibilityState === 'hidden'`);
    expect(app.process.exitCode).toBeNull();

    // The menu follows the language the page stores for the host.
    await invoke('run_app_command', { command: 'show-all' });
    await app.chooseOption('language-select', 'en-US');
    await app.waitUntil('the host store to hold the language', `__e2eInvoke('store_get_value', { key: 'zarel-language' }).then((v) => v === 'en-US')`);
    await invoke('set_menu_bar_visible', { visible: true });
    await app.waitUntil('the menu bar shown', 'window.innerHeight < 800');
    await session.display().screenshot(join(artifactsDir, 'app-menu-bar-en.png'));
    // The rebuilt menu's shortcuts work as the first ones did, the menu bar hidden again.
    await invoke('set_menu_bar_visible', { visible: false });
    await app.waitUntil('the menu bar hidden', 'window.innerHeight === 800');
    await app.pressKeys('ctrl+equal');
    await app.waitUntil('zoom in from the keyboard in English', '__zoom() === 1.1');
    await app.pressKeys('ctrl+0');
    await app.waitUntil('zoom reset from the keyboard in English', '__zoom() === 1');
    await app.pressKeys('ctrl+w');
    await app.waitUntil('closed to the tray from the keyboard in English', `document.visibilityState === 'hidden'`);
    expect(app.process.exitCode).toBeNull();
  });

  it('brings the running window forward when the app is started a second time, and the second one ends', async () => {
    await app?.stop();
    app = await launch();
    await app.evaluate(pageInvoke);
    await app.evaluate(`__e2eInvoke('run_app_command', { command: 'hide' })`);
    await app.waitUntil('the window in the tray', `document.visibilityState === 'hidden'`);
    const second = spawn(appBinary, [], {
      env: { PATH: process.env.PATH ?? '/usr/bin:/bin', HOME: workspace.dataHome, XDG_DATA_HOME: workspace.dataHome, DISPLAY: session.display().name, QTWEBENGINE_DISABLE_SANDBOX: '1' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let said = '';
    second.stderr.on('data', (chunk: Buffer) => (said += chunk.toString()));
    const code = await new Promise<number | null>((done) => second.once('exit', done));
    expect(code).toBe(0);
    expect(said).toContain('Zarel is already running');
    await app.waitUntil('the window brought forward', `document.visibilityState === 'visible'`);
    expect(app.process.exitCode).toBeNull();
  });

  it('starts normally after a crash left its lock behind, and of two launches at once one runs', async () => {
    await app?.stop();
    app = await launch();
    const crashed = new Promise((done) => app!.process.once('exit', done));
    app.process.kill('SIGKILL');
    await crashed;
    expect(existsSync(join(workspace.dataHome, 'app.zarel.desktop', 'instance.lock'))).toBe(true);
    app = await launch();
    await app.evaluate(pageInvoke);
    expect(await invoke<null>('run_app_command', { command: 'zoom-in' })).toBeNull();
    await app.stop();

    const outcomes = await Promise.allSettled([launch(), launch()]);
    const running = outcomes.flatMap((outcome) => (outcome.status === 'fulfilled' ? [outcome.value] : []));
    const refused = outcomes.flatMap((outcome) => (outcome.status === 'rejected' ? [String(outcome.reason)] : []));
    app = running[0];
    expect(running).toHaveLength(1);
    expect(refused).toHaveLength(1);
    expect(refused[0]).toContain('(code 0): ');
    expect(refused[0]).toContain('Zarel is already running');
    expect(await app!.evaluate<boolean>(`document.visibilityState === 'visible'`)).toBe(true);
  });
});
