// Reading an environment file the way a developer loads one into a shell:
// `set -a; . file` in a real bash, in a folder of its own, so that a test can
// also check that sourcing the file ran nothing (no file appeared there).
import { execFile } from 'node:child_process';
import { mkdtemp, readdir, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const ENV_FILE = 'exported.env';

export interface SourcedFile {
  /** The variables the shell ended up with, of those asked for. */
  values: Record<string, string>;
  /** The files in the shell's folder besides the sourced one: anything here was made by running the file. */
  madeFiles: string[];
}

/** Sources `text` in bash and gives back the named variables it set. */
export async function sourceInBash(text: string, names: readonly string[]): Promise<SourcedFile> {
  const folder = await mkdtemp(join(tmpdir(), 'zarel-env-source-'));
  try {
    await writeFile(join(folder, ENV_FILE), text);
    const script = `set -a; . ./${ENV_FILE}; for name in "$@"; do [ -n "\${!name+set}" ] && printf '%s=%s\\0' "$name" "\${!name}"; done; exit 0`;
    const { stdout } = await run('bash', ['--norc', '--noprofile', '-c', script, 'bash', ...names], {
      cwd: folder,
      env: { PATH: process.env.PATH ?? '/usr/bin:/bin', HOME: folder },
      maxBuffer: 16 * 1024 * 1024,
    });
    const values: Record<string, string> = {};
    for (const entry of stdout.split('\0').filter(Boolean)) {
      const equals = entry.indexOf('=');
      values[entry.slice(0, equals)] = entry.slice(equals + 1);
    }
    const madeFiles = (await readdir(folder)).filter((name) => name !== ENV_FILE);
    return { values, madeFiles };
  } finally {
    await rm(folder, { recursive: true, force: true });
  }
}
