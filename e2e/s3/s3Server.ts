// A real S3-compatible server (s3rver, which checks V4 signatures) in its own
// process on loopback, with a free port and a temporary folder.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
// Node's URL: a DOM test environment's own URL cannot resolve file addresses.
import { fileURLToPath, URL } from 'node:url';

// A key pair only this suite knows, so any leak of the secret is findable.
export const ACCESS_KEY_ID = 'ZARELTESTKEY0000001';
export const SECRET_ACCESS_KEY = 'zarel-test-secret/Qx7vK2+pW9mN4bL8';

const MAIN = fileURLToPath(new URL('./s3rverMain.mjs', import.meta.url));
const START_TIMEOUT_MS = 15_000;

export interface S3Server {
  endpoint: string;
  port: number;
  pid: number | undefined;
  stop(): Promise<void>;
}

export interface S3ServerOptions {
  /** Honour the conditions of a PUT (If-Match, If-None-Match) as S3 does; s3rver itself ignores them. */
  conditionalWrites?: boolean;
}

export async function startS3Server(buckets: string[], options: S3ServerOptions = {}): Promise<S3Server> {
  const directory = await mkdtemp(join(tmpdir(), 'zarel-s3rver-'));
  const child = spawn(process.execPath, ['--openssl-legacy-provider', MAIN, directory, ...buckets], {
    env: {
      ...process.env,
      ZAREL_S3RVER_KEY_ID: ACCESS_KEY_ID,
      ZAREL_S3RVER_SECRET: SECRET_ACCESS_KEY,
      ZAREL_S3RVER_CONDITIONAL: options.conditionalWrites ? '1' : '0',
    },
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  const port = await new Promise<number>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('s3rver did not start')), START_TIMEOUT_MS);
    child.once('exit', (code) => reject(new Error(`s3rver exited with ${code}`)));
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      resolve((JSON.parse(line) as { port: number }).port);
    });
  });
  return {
    endpoint: `http://127.0.0.1:${port}`,
    port,
    pid: child.pid,
    async stop() {
      child.stdin.end();
      const killer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(killer);
      await rm(directory, { recursive: true, force: true });
    },
  };
}
