// Waiting for a process to be gone before a test reads what it wrote.
import { readFile } from 'node:fs/promises';

const GONE_WAIT_MS = 10_000;

function isAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  return true;
}

/** /proc tells a zombie, which writes nothing any more, from a running process. */
export async function isRunning(pid: number): Promise<boolean> {
  if (!isAlive(pid)) return false;
  const stat = await readFile(`/proc/${pid}/stat`, 'utf8').catch(() => '');
  return stat !== '' && !/^\d+ \(.*\) Z/.test(stat);
}

/** Waits until `pid` is gone, killing it once the wait is over: nothing it runs writes any more afterwards. */
export async function waitUntilGone(pid: number): Promise<void> {
  const deadline = Date.now() + GONE_WAIT_MS;
  while (await isRunning(pid)) {
    if (Date.now() > deadline) process.kill(pid, 'SIGKILL');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}
