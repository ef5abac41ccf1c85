// The real app keeps its memory out of core files and out of reach of the
// user's other processes. Read back from outside: the core limits /proc shows
// for the app and the web engine's processes it started, and whether a peer
// without privileges may read the app's environment (which takes the right
// to read its memory). The app and the peers run without capabilities, as a
// user's processes do, so a root test machine gives the same answer.
import { execFile, spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DesktopApp, VirtualDisplay } from './desktopApp';

const WITHOUT_CAPABILITIES = ['setpriv', '--inh-caps=-all', '--ambient-caps=-all', '--bounding-set=-all', '--'];

function coreLimits(pid: number): string {
  const line = readFileSync(`/proc/${pid}/limits`, 'utf8')
    .split('\n')
    .find((entry) => entry.startsWith('Max core file size'));
  return line?.split(/\s{2,}/).slice(1, 3).join(' ') ?? '<none>';
}

function childrenOf(pid: number): number[] {
  const children: number[] = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const parent = Number(readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1]!.split(' ')[1]);
      if (parent === pid) children.push(Number(entry));
    } catch {
      // The process ended while we looked.
    }
  }
  return children;
}

async function peerCanRead(pid: number): Promise<boolean> {
  try {
    await promisify(execFile)(WITHOUT_CAPABILITIES[0]!, [...WITHOUT_CAPABILITIES.slice(1), 'cat', `/proc/${pid}/environ`]);
    return true;
  } catch {
    return false;
  }
}

// Until setpriv has dropped the capabilities and started `program`.
async function waitForExec(pid: number, program: string): Promise<void> {
  for (let tries = 0; tries < 100; tries++) {
    if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').startsWith(`${program}\0`)) return;
    await new Promise((done) => setTimeout(done, 100));
  }
  throw new Error(`${program} did not start`);
}

describe('process hardening', () => {
  let display: VirtualDisplay;
  let app: DesktopApp;

  beforeAll(async () => {
    display = await VirtualDisplay.start();
    app = await DesktopApp.launch(display, { wrapper: WITHOUT_CAPABILITIES });
  });

  afterAll(async () => {
    await app?.stop();
    display?.stop();
  });

  it('starts with no core files and marked non-dumpable, and its web engine inherits the core limit', async () => {
    const pid = app.process.pid!;
    expect(readFileSync(`/proc/${pid}/cmdline`, 'utf8')).toMatch(/build\/host\/zarel\0$/);
    expect(coreLimits(pid)).toBe('0 0');
    expect(await peerCanRead(pid)).toBe(false);

    const engine = childrenOf(pid);
    expect(engine.length).toBeGreaterThan(0);
    for (const child of engine) expect(coreLimits(child), readFileSync(`/proc/${child}/cmdline`, 'utf8')).toBe('0 0');

    // The peer's check itself: an ordinary process of the same kind is readable.
    const ordinary = spawn(WITHOUT_CAPABILITIES[0]!, [...WITHOUT_CAPABILITIES.slice(1), 'sleep', '30'], { stdio: 'ignore' });
    try {
      await waitForExec(ordinary.pid!, 'sleep');
      expect(await peerCanRead(ordinary.pid!)).toBe(true);
    } finally {
      ordinary.kill();
    }
  });
});
