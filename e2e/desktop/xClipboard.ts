// The X clipboard of a virtual display, read and written as another program
// on that display would, through xclip.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { promisify } from 'node:util';
import type { VirtualDisplay } from './desktopApp';

const run = promisify(execFile);

/** What the clipboard offers as `target` (its text by default), or null when nothing is there. */
export async function readClipboard(display: VirtualDisplay, target = 'UTF8_STRING'): Promise<string | null> {
  try {
    const { stdout } = await run('xclip', ['-o', '-selection', 'clipboard', '-t', target], {
      env: { ...process.env, DISPLAY: display.name },
      timeout: 10_000,
    });
    return stdout;
  } catch {
    return null;
  }
}

/** The formats the clipboard's owner offers. */
export async function clipboardTargets(display: VirtualDisplay): Promise<string[]> {
  return ((await readClipboard(display, 'TARGETS')) ?? '').split('\n').filter(Boolean);
}

/** Another program takes the clipboard with `text`; it serves it until stopped or replaced. */
export async function takeClipboard(display: VirtualDisplay, text: string): Promise<ChildProcess> {
  const owner = spawn('xclip', ['-i', '-quiet', '-selection', 'clipboard'], {
    env: { ...process.env, DISPLAY: display.name },
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  owner.stdin.end(text);
  const deadline = Date.now() + 10_000;
  while ((await readClipboard(display)) !== text) {
    if (Date.now() > deadline) throw new Error('xclip did not take the clipboard');
    await new Promise((done) => setTimeout(done, 100));
  }
  return owner;
}
