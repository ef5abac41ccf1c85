// Starts the real desktop host under a private Xvfb display and drives its
// page over the DevTools protocol on a loopback port.
import { spawn, execFile, type ChildProcess } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import CDP from 'chrome-remote-interface';

const repoRoot = resolve(import.meta.dirname, '../..');
export const appBinary = join(repoRoot, 'build/host/zarel');
export const artifactsDir = join(repoRoot, 'e2e/artifacts');

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

async function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => done(typeof address === 'object' && address ? address.port : 0));
    });
  });
}

export async function waitFor<T>(what: string, probe: () => Promise<T | undefined>, timeoutMs = 30_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const value = await probe().catch(() => undefined);
    if (value !== undefined) return value;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

export class VirtualDisplay {
  private constructor(readonly name: string, private readonly server: ChildProcess) {}

  static async start(): Promise<VirtualDisplay> {
    // Xvfb takes a free display number itself and says which: numbers chosen
    // here raced with other test runs starting theirs, and the loser drove its
    // apps on the winner's display until that one closed.
    const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1000x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let timer: NodeJS.Timeout | undefined;
    const number = await new Promise<string>((done, fail) => {
      let said = '';
      timer = setTimeout(() => fail(new Error('Xvfb named no display in 10 s')), 10_000);
      server.once('error', fail);
      server.once('exit', (code) => fail(new Error(`Xvfb ended before it named a display (code ${code})`)));
      server.stdio[3]!.on('data', (chunk: Buffer) => {
        said += chunk.toString();
        if (said.includes('\n')) done(said.trim());
      });
    })
      .catch((error: Error) => {
        server.kill('SIGKILL');
        throw error;
      })
      .finally(() => clearTimeout(timer));
    return new VirtualDisplay(`:${number}`, server);
  }

  // The whole screen as the user would see it.
  async screenshot(file: string): Promise<void> {
    await promisify(execFile)('import', ['-display', this.name, '-window', 'root', file]);
  }

  stop(): void {
    this.server.kill('SIGTERM');
  }
}

/** Runs xdotool on the display; its output, trimmed. */
function xdotool(display: VirtualDisplay, ...args: string[]): Promise<string> {
  return promisify(execFile)('xdotool', args, { env: { ...process.env, DISPLAY: display.name } }).then(({ stdout }) => stdout.trim());
}

export interface LaunchOptions {
  dataHome?: string;
  env?: Record<string, string>;
  /** A command that runs the app in its place (it must exec the app, keeping its process id). */
  wrapper?: string[];
  /** The app's program, when not the one the build made (a copy an update may replace). */
  binary?: string;
}

export class DesktopApp {
  stderr = '';
  /** What the page wrote to its console, one text per call; the host keeps it out of its error stream. */
  readonly console: string[] = [];

  private window: string | undefined;

  private constructor(
    readonly process: ChildProcess,
    readonly dataHome: string,
    readonly client: CDP.Client,
    readonly display: VirtualDisplay,
    readonly devToolsPort: number,
  ) {}

  static async launch(display: VirtualDisplay, options: LaunchOptions = {}): Promise<DesktopApp> {
    const dataHome = options.dataHome ?? mkdtempSync(join(tmpdir(), 'zarel-e2e-data-'));
    const port = await freePort();
    const [program, ...args] = [...(options.wrapper ?? []), options.binary ?? appBinary];
    const child = spawn(program!, args, {
      env: {
        PATH: process.env.PATH ?? '/usr/bin:/bin',
        HOME: dataHome,
        XDG_DATA_HOME: dataHome,
        DISPLAY: display.name,
        LANG: 'C.UTF-8',
        QTWEBENGINE_DISABLE_SANDBOX: '1',
        QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
        ...options.env,
      },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr?.on('data', (chunk: Buffer) => (stderr += chunk.toString()));

    const target = await waitFor('the app page', async () => {
      // An app that ended shows no page: stop waiting for one.
      if (child.exitCode !== null) return null;
      const targets = (await CDP.List({ host: '127.0.0.1', port })) as Array<{ id: string; type: string; url: string }>;
      return targets.find((t) => t.type === 'page' && t.url.startsWith('zarel://app/'));
    }).catch((error: Error) => {
      // An app that never showed its page must not live on into the next tests.
      child.kill('SIGKILL');
      throw new Error(`${error.message}: ${stderr}`);
    });
    if (!target) {
      await new Promise((done) => (child.stderr?.readableEnded ? done(undefined) : child.stderr?.once('end', done)));
      throw new Error(`app exited early (code ${child.exitCode}): ${stderr}`);
    }
    const client = await CDP({ host: '127.0.0.1', port, target: target.id });
    const app = new DesktopApp(child, dataHome, client, display, port);
    client.Runtime.on('consoleAPICalled', ({ args }) => {
      app.console.push(args.map((arg) => (arg.value !== undefined ? String(arg.value) : (arg.description ?? ''))).join(' '));
    });
    await client.Runtime.enable();
    await client.Page.enable();
    child.stderr?.on('data', (chunk: Buffer) => (app.stderr += chunk.toString()));
    app.stderr = stderr;
    await app.waitUntil('the web application to mount', "document.querySelector('#app')?.children.length > 0");
    return app;
  }

  /** Runs `expression` in the page; `userGesture` makes it count as the user's own action. */
  async evaluate<T>(expression: string, userGesture = false): Promise<T> {
    const { result, exceptionDetails } = await this.client.Runtime.evaluate({
      expression,
      awaitPromise: true,
      returnByValue: true,
      userGesture,
    });
    if (exceptionDetails) {
      throw new Error(exceptionDetails.exception?.description ?? exceptionDetails.text);
    }
    return result.value as T;
  }

  // Generous by default: key derivations and big writes take their time on a busy machine.
  async waitUntil(what: string, condition: string, timeoutMs = 60_000): Promise<void> {
    await waitFor(what, async () => ((await this.evaluate<boolean>(condition)) ? true : undefined), timeoutMs);
  }

  /** Clicks the element with this test id, once it is there and enabled. */
  async click(testId: string): Promise<void> {
    const selector = JSON.stringify(`[data-testid="${testId}"]`);
    await this.waitUntil(`${testId} to be clickable`, `!!document.querySelector(${selector}) && !document.querySelector(${selector}).disabled`);
    await this.evaluate(`document.querySelector(${selector}).click()`);
  }

  /** Focuses the field with this test id and types into it as a keyboard would. */
  async type(testId: string, text: string): Promise<void> {
    const selector = JSON.stringify(`[data-testid="${testId}"]`);
    await this.waitUntil(`${testId} to appear`, `!!document.querySelector(${selector})`);
    await this.evaluate(`document.querySelector(${selector}).focus()`);
    await this.client.Input.insertText({ text });
  }

  /** Presses one key as the keyboard would, on whatever holds the focus. */
  async press(key: string, code = key, keyCode = 0): Promise<void> {
    for (const type of ['rawKeyDown', 'keyUp'] as const) {
      await this.client.Input.dispatchKeyEvent({ type, key, code, windowsVirtualKeyCode: keyCode });
    }
  }

  async textOf(testId: string): Promise<string> {
    const selector = JSON.stringify(`[data-testid="${testId}"]`);
    await this.waitUntil(`${testId} to appear`, `!!document.querySelector(${selector})`);
    return this.evaluate<string>(`document.querySelector(${selector}).textContent.trim()`);
  }

  async chooseOption(testId: string, value: string): Promise<void> {
    const selector = JSON.stringify(`[data-testid="${testId}"]`);
    await this.evaluate(`(() => { const s = document.querySelector(${selector}); s.value = ${JSON.stringify(value)};
      s.dispatchEvent(new Event('change', { bubbles: true })); })()`);
  }

  /** The X window of the main window: the app's visible window of its first size (Qt also maps a leader window). */
  private async windowId(): Promise<string> {
    this.window ??= await waitFor('the main window', async () => {
      const ids = (await xdotool(this.display, 'search', '--onlyvisible', '--pid', String(this.process.pid), '--name', '')).split('\n');
      for (const id of ids) {
        if ((await xdotool(this.display, 'getwindowgeometry', id)).includes('1200x800')) return id;
      }
      return undefined;
    });
    return this.window;
  }

  /**
   * Presses keys (xdotool's names, "ctrl+l") on the real keyboard with the main window focused,
   * so they pass through the app's own shortcuts before the page sees them.
   */
  async pressKeys(keys: string): Promise<void> {
    const id = await this.windowId();
    await xdotool(this.display, 'windowfocus', '--sync', id);
    await xdotool(this.display, 'key', keys);
  }

  // The page as the web view renders it.
  async pageScreenshot(file: string): Promise<void> {
    const { data } = await this.client.Page.captureScreenshot({ format: 'png' });
    writeFileSync(file, Buffer.from(data, 'base64'));
  }

  async stop(): Promise<void> {
    await this.client.close().catch(() => undefined);
    if (this.process.exitCode !== null) return;
    const exited = new Promise((done) => this.process.once('exit', done));
    // The app gives its page up to 5 s to save before it ends.
    this.process.kill('SIGTERM');
    await Promise.race([exited, sleep(10_000)]);
    if (this.process.exitCode === null) this.process.kill('SIGKILL');
  }
}

/** Scrolling areas whose content is wider than they are: something overflows its column. */
export const sidewaysScrolling = `(() => {
  const found = [];
  for (const element of document.querySelectorAll('*')) {
    const overflow = getComputedStyle(element).overflowX;
    const scrolls = element === document.documentElement || overflow === 'auto' || overflow === 'scroll';
    if (scrolls && element.scrollWidth > element.clientWidth + 1) {
      found.push((element.dataset.testid || element.className || element.tagName) + ': ' + element.scrollWidth + ' > ' + element.clientWidth);
    }
  }
  return found;
})()`;

// In-page helper: one command through the host's web channel, as the
// runtime bridge sends it. Evaluated inside the page.
export const pageInvoke = `
window.__e2eInvoke = async (command, args) => {
  const host = await window.__ZAREL_NATIVE__.ready;
  const id = 'e2e-' + Math.random().toString(36).slice(2);
  return new Promise((resolve, reject) => {
    const onReply = (requestId, ok, payload) => {
      if (requestId !== id) return;
      host.replied.disconnect(onReply);
      ok ? resolve(payload) : reject(new Error(payload));
    };
    host.replied.connect(onReply);
    host.invoke(id, command, args ?? {});
  });
};
window.__e2eEvents = [];
window.__ZAREL_NATIVE__.ready.then((host) =>
  host.hostEvent.connect((name, payload) => window.__e2eEvents.push({ name, payload })));
true`;
