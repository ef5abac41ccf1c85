// Reads every file below a folder that another process may still be writing
// into. An atomic write leaves a temporary file that can vanish between the
// listing and the read, and a folder can go away the same way; what vanished
// was renamed over or removed, so the scan starts again rather than skipping it.
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';

const SCAN_ATTEMPTS = 20;
const RETRY_PAUSE_MS = 50;

const VANISHED = Symbol('vanished');

function vanished(error: unknown): boolean {
  const code = (error as NodeJS.ErrnoException | undefined)?.code;
  return code === 'ENOENT' || code === 'ENOTDIR';
}

async function listOnce(folder: string): Promise<string[] | typeof VANISHED> {
  try {
    const entries = await readdir(folder, { recursive: true, withFileTypes: true });
    return entries.filter((entry) => entry.isFile()).map((entry) => join(entry.parentPath, entry.name));
  } catch (error) {
    if (vanished(error)) return VANISHED;
    throw error;
  }
}

async function scanOnce(folder: string, needle: Buffer): Promise<string | undefined | typeof VANISHED> {
  const files = await listOnce(folder);
  if (files === VANISHED) return VANISHED;
  for (const file of files) {
    let bytes: Buffer;
    try {
      bytes = await readFile(file);
    } catch (error) {
      if (vanished(error)) return VANISHED;
      throw error;
    }
    if (bytes.includes(needle)) return file;
  }
  return undefined;
}

async function untilStill<T>(folder: string, attempt: () => Promise<T | typeof VANISHED>): Promise<T> {
  for (let tries = 1; ; tries += 1) {
    const outcome = await attempt();
    if (outcome !== VANISHED) return outcome;
    if (tries === SCAN_ATTEMPTS) throw new Error(`Files under ${folder} kept changing while they were read`);
    await new Promise((done) => setTimeout(done, RETRY_PAUSE_MS));
  }
}

/** Every regular file below `folder`, from a listing that no concurrent change cut short. */
export function filesUnder(folder: string): Promise<string[]> {
  return untilStill(folder, () => listOnce(folder));
}

/** The first file below `folder` whose bytes hold `text`, or undefined. */
export function fileHolding(folder: string, text: string): Promise<string | undefined> {
  const needle = Buffer.from(text);
  return untilStill(folder, () => scanOnce(folder, needle));
}

export async function anyFileContains(folder: string, text: string): Promise<boolean> {
  return (await fileHolding(folder, text)) !== undefined;
}
