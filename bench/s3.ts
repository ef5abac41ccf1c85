// S3 transfer figures: the host's commands through zarel-bridge against the
// same transfers made by curl --aws-sigv4, both to one s3rver on loopback.
//
// Fairness: both sides move one object per request, one request at a time,
// each on a fresh connection, with the same bytes and a signed payload hash.
// The bridge gets one command per object (each builds its own client). curl
// runs two ways: one process per object (what a per-request tool costs), and
// one process for all objects with "Connection: close" on each (curl's own
// transfer cost without process start-up or connection reuse).
import { execFile } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { BridgeClient } from '../e2e/s3/bridgeClient';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, startS3Server } from '../e2e/s3/s3Server';

const OBJECTS = 1000;
const SMALL = 4096;
const BIG = 50 * 1024 * 1024;
const RUNS = 3;
const BIG_RUNS = 3;
const BUCKET = 'bench';
const EMPTY_HASH = createHash('sha256').digest('hex');

const run = promisify(execFile);

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

function report(label: string, value: string): void {
  console.log(`${label.padEnd(62)} ${value}`);
}

async function timed(work: () => Promise<void>): Promise<number> {
  const start = performance.now();
  await work();
  return performance.now() - start;
}

const s3 = await startS3Server([BUCKET]);
const bridge = new BridgeClient();
const scratch = mkdtempSync(join(tmpdir(), 'zarel-bench-s3-'));
const config = { endpoint: s3.endpoint, accessKeyId: ACCESS_KEY_ID, secretAccessKey: SECRET_ACCESS_KEY, region: 'us-east-1', bucket: BUCKET };
const curlAuth = ['-sS', '-f', '--aws-sigv4', 'aws:amz:us-east-1:s3', '--user', `${ACCESS_KEY_ID}:${SECRET_ACCESS_KEY}`];
const objectUrl = (key: string) => `${s3.endpoint}/${BUCKET}/${key}`;

async function bridgeUpload(keys: string[], bytes: Buffer): Promise<void> {
  const buffer = [...bytes];
  for (const key of keys) {
    await bridge.call('s3_upload', { file: { name: 'o.bin', type: 'application/octet-stream', key, buffer }, config });
  }
}

async function bridgeDownload(keys: string[], size: number): Promise<void> {
  for (const key of keys) {
    const result = await bridge.call<{ success: boolean; base64: string }>('s3_download_file', { key, config });
    if (!result.success || Buffer.from(result.base64, 'base64').length !== size) throw new Error(`bridge download of ${key} failed`);
  }
}

async function curlUpload(keys: string[], bytes: Buffer): Promise<void> {
  const file = join(scratch, `upload-${bytes.length}`);
  writeFileSync(file, bytes);
  const hash = createHash('sha256').update(bytes).digest('hex');
  for (const key of keys) {
    await run('curl', [...curlAuth, '-X', 'PUT', '-H', 'Content-Type: application/octet-stream', '-H', `x-amz-content-sha256: ${hash}`,
      '--data-binary', `@${file}`, objectUrl(key)]);
  }
}

// One curl process, one transfer block per object.
async function curlBatch(keys: string[], block: (key: string) => string[], size: number): Promise<void> {
  const file = join(scratch, 'batch.curlrc');
  const common = ['silent', 'show-error', 'fail', 'aws-sigv4 = "aws:amz:us-east-1:s3"', `user = "${ACCESS_KEY_ID}:${SECRET_ACCESS_KEY}"`, 'header = "Connection: close"'];
  writeFileSync(file, keys.map((key) => [...common, ...block(key), `url = "${objectUrl(key)}"`].join('\n')).join('\nnext\n'));
  const { stdout } = await run('curl', ['-K', file], { encoding: 'buffer', maxBuffer: 2 * BIG });
  if (stdout.length !== size) throw new Error('curl batch transfer failed');
}

async function curlBatchUpload(keys: string[], bytes: Buffer): Promise<void> {
  const file = join(scratch, `upload-${bytes.length}`);
  writeFileSync(file, bytes);
  const hash = createHash('sha256').update(bytes).digest('hex');
  await curlBatch(keys, () => ['request = "PUT"', 'header = "Content-Type: application/octet-stream"', `header = "x-amz-content-sha256: ${hash}"`, `data-binary = "@${file}"`], 0);
}

async function curlBatchDownload(keys: string[], size: number): Promise<void> {
  await curlBatch(keys, () => [`header = "x-amz-content-sha256: ${EMPTY_HASH}"`], keys.length * size);
}

async function curlDownload(keys: string[], size: number): Promise<void> {
  for (const key of keys) {
    const { stdout } = await run('curl', [...curlAuth, '-H', `x-amz-content-sha256: ${EMPTY_HASH}`, objectUrl(key)], {
      encoding: 'buffer',
      maxBuffer: 2 * BIG,
    });
    if (stdout.length !== size) throw new Error(`curl download of ${key} failed`);
  }
}

try {
  const small = randomBytes(SMALL);
  const keys = Array.from({ length: OBJECTS }, (_, i) => `small/${String(i).padStart(4, '0')}.bin`);
  const contenders = [
    { name: 'zarel-bridge', up: bridgeUpload, down: bridgeDownload },
    { name: 'curl, one process per object', up: curlUpload, down: curlDownload },
    { name: 'curl, one process, new connection per object', up: curlBatchUpload, down: curlBatchDownload },
  ];
  const ups = contenders.map(() => [] as number[]);
  const downs = contenders.map(() => [] as number[]);
  for (let r = 0; r < RUNS; r++) {
    // Rotating who goes first evens out drift on a shared machine.
    for (let k = 0; k < contenders.length; k++) {
      const i = (k + r) % contenders.length;
      ups[i]!.push(await timed(() => contenders[i]!.up(keys, small)));
      downs[i]!.push(await timed(() => contenders[i]!.down(keys, SMALL)));
    }
  }
  for (const [direction, times] of [['upload', ups], ['download', downs]] as const) {
    contenders.forEach((contender, i) => {
      const ms = median(times[i]!);
      report(`${contender.name}: ${direction} ${OBJECTS} x 4 KB`, `${ms.toFixed(0)} ms (${(ms / OBJECTS).toFixed(2)} ms/object)`);
    });
    for (let i = 1; i < contenders.length; i++) {
      report(`  ${direction} ratio bridge / ${contenders[i]!.name}`, (median(times[0]!) / median(times[i]!)).toFixed(2));
    }
  }
  console.log(`(medians of ${RUNS} runs; target ratio <= 1.2)`);

  const big = randomBytes(BIG);
  const bigKey = ['big/object.bin'];
  for (const contender of contenders.slice(0, 2)) {
    const up: number[] = [];
    const down: number[] = [];
    for (let r = 0; r < BIG_RUNS; r++) {
      up.push(await timed(() => contender.up(bigKey, big)));
      down.push(await timed(() => contender.down(bigKey, BIG)));
    }
    for (const [direction, times] of [['upload', up], ['download', down]] as const) {
      const ms = median(times);
      report(`${contender.name}: ${direction} 50 MB, median of ${BIG_RUNS}`, `${ms.toFixed(0)} ms (${(50 / (ms / 1000)).toFixed(1)} MB/s)`);
    }
  }
} finally {
  await bridge.close();
  await s3.stop();
  rmSync(scratch, { recursive: true, force: true });
}
