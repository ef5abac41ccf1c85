// The S3 server of the host's S3 suite (e2e/s3/s3rverMain.mjs: s3rver, which
// checks V4 signatures) in its own process on loopback, for web tests.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
// Node's URL: a DOM test environment's own URL cannot resolve file addresses.
import { fileURLToPath, URL } from 'node:url';

// A key pair only these tests use, so a leaked secret can be searched for.
export const TEST_ACCESS_KEY_ID = 'ZARELWEBKEY00000001';
export const TEST_SECRET_ACCESS_KEY = 'zarel-web-secret/Vn3qR8+tY5wZ1cJ6';

const SERVER_MAIN = fileURLToPath(new URL('../../../e2e/s3/s3rverMain.mjs', import.meta.url));
const START_TIMEOUT_MS = 15_000;
const STOP_TIMEOUT_MS = 5_000;

export interface LoopbackS3 {
  endpoint: string;
  stop(): Promise<void>;
}

export async function startLoopbackS3(buckets: string[]): Promise<LoopbackS3> {
  const directory = await mkdtemp(join(tmpdir(), 'zarel-web-s3-'));
  const child = spawn(process.execPath, ['--openssl-legacy-provider', SERVER_MAIN, directory, ...buckets], {
    env: { ...process.env, ZAREL_S3RVER_KEY_ID: TEST_ACCESS_KEY_ID, ZAREL_S3RVER_SECRET: TEST_SECRET_ACCESS_KEY },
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
    async stop() {
      child.stdin.end();
      const killer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS);
      await exited;
      clearTimeout(killer);
      await rm(directory, { recursive: true, force: true });
    },
  };
}
