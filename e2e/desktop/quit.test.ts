// Quitting the app (a system shutdown, the tray's Quit) while an edit waits for its autosave,
// and while the page cannot answer, with the app started again as it ends.
import { describe, expect, it } from 'vitest';
import { type DesktopApp, pageInvoke } from './desktopApp';
import { useDesktopSession } from './desktopSession';
import { createVaultThroughScreens } from './vaultWorkspace';

const PASSWORD = 'quit e2e password';
const NOTE = 'Last Words.md';

const row = (name: string) =>
  `document.querySelector(${JSON.stringify(`[data-testid=tree-row][data-name=${JSON.stringify(name)}]`)})`;
const editor = `document.querySelector('[data-testid=document-editor] .ProseMirror')`;
const saveStatus = `document.querySelector('[data-testid=save-status]')?.dataset.status`;

function exitOf(running: DesktopApp): Promise<number | null> {
  return new Promise((done) => running.process.once('exit', (code) => done(code)));
}

describe('quitting the desktop app', () => {
  let app: DesktopApp | undefined;
  const session = useDesktopSession('Quit Vault');
  const { workspace, launch } = session;

  async function unlockAndOpen(name: string): Promise<void> {
    app = await launch();
    await app.type('unlock-password', PASSWORD);
    await app.click('unlock-submit');
    await app.textOf('dashboard-title');
    await app.click('nav-notes');
    await app.waitUntil(`row ${name}`, `!!${row(name)}`);
    await app.evaluate(`${row(name)}.click()`);
    await app.waitUntil('the editor', `!!${editor}`);
  }

  it('writes what was typed just before the system asked the app to end', async () => {
    app = await launch();
    await createVaultThroughScreens(app, workspace.vaultDir, PASSWORD);
    await app.click('nav-notes');
    await app.click('new-file');
    await app.waitUntil('the rename field', `document.activeElement?.dataset.testid === 'tree-rename-input'`);
    await app.evaluate(`(() => { const input = document.activeElement; input.value = ${JSON.stringify(NOTE)};
      input.dispatchEvent(new Event('input')); input.blur(); })()`);
    await app.waitUntil('the note in the editor', `!!${row(NOTE)} && !!${editor}`);
    await app.evaluate(`${editor}.focus()`);
    await app.client.Input.insertText({ text: 'typed a moment before the end' });
    expect(await app.evaluate<string>(saveStatus)).toBe('unsaved');

    // Well within the autosave's quiet period.
    const exited = exitOf(app);
    app.process.kill('SIGTERM');
    expect(await exited).toBe(0);

    await unlockAndOpen(NOTE);
    await app.waitUntil('the words typed before quitting', `${editor}.textContent.includes('typed a moment before the end')`);
  });
});

describe('quitting while the page cannot answer', () => {
  const session = useDesktopSession('Stuck Vault');

  it('still ends, and a launch made while it ends waits for it, then opens its own window', async () => {
    const ending = await session.launch();
    await ending.evaluate(pageInvoke);
    // The page never says it saved: the app ends once its wait for the page has passed.
    await ending.evaluate(`window.__ZAREL_NATIVE__.ready.then((host) => {
      const invoke = host.invoke.bind(host);
      host.invoke = (id, command, args) => (command === 'ready_to_quit' ? undefined : invoke(id, command, args));
      return true;
    })`);
    const exited = exitOf(ending);
    ending.process.kill('SIGTERM');
    await ending.waitUntil('the page told the app ends', `window.__e2eEvents.some((event) => event.name === 'before-quit')`);
    // A page stuck in a loop cannot hold the end up either.
    await ending.evaluate(`setTimeout(() => { for (;;) {} }, 0), true`);

    // A user starting the app again at this moment: the window that is about to go must not take the launch.
    const next = await session.launch();
    expect(await exited).toBe(0);
    await next.textOf('welcome-create');
    expect(next.process.exitCode).toBeNull();
  });
});
