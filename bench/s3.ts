// S3 transfer figures: the host's commands through zarel-bridge against the
// same transfers made by curl --aws-sigv4, both to one s3rver on loopback.
//
// Every figure is a median of several runs; within a run the contenders take
// turns (first place rotating), so each ratio compares runs made side by side.
// s3rver's CPU time is printed beside each figure: when it nears the wall
// time, the server (one Node.js thread) is what limits both contenders.
//
// Fairness: both sides sign the payload's SHA-256, which S3 wants in a header
// that curl 7.88 does not compute: for the 50 MB upload curl's figure
// includes "openssl dgst -sha256" of the file, as a script would run it; for
// the 4 KB objects (one content) the hash is computed once, outside the
// timing. Both sides write downloads to files; the bridge also flushes each
// downloaded file to disk before renaming it into place, as every vault write
// does. curl runs as one process per measured batch, reusing connections.
import { execFile } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { appendFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { BridgeClient } from '../e2e/s3/bridgeClient';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, startS3Server } from '../e2e/s3/s3Server';
import { median, printRow } from './stats';

const MIB = 1024 * 1024;
const OBJECTS = 1000;
const SMALL = 4096;
const PARALLEL = 8;
const BIG = 50 * MIB;
const MEMORY_PAYLOAD = 20 * MIB;
// Large objects stream between the vault folder and the bucket.
const LARGE = 400 * MIB;
const LARGE_BATCH = 8;
const LARGE_BATCH_EACH = 50 * MIB;
const RUNS = 5;
const BIG_RUNS = 3;
const BUCKET = 'bench';
const EMPTY_HASH = createHash('sha256').digest('hex');
const CLOCK_TICKS_PER_SECOND = 100;

const run = promisify(execFile);

const LABEL_WIDTH = 66;

function report(label: string, value: string): void {
  printRow(label, value, LABEL_WIDTH);
}

function statusField(pid: number, field: string): number {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8')
    .split('\n')
    .find((entry) => entry.startsWith(`${field}:`));
  return Number(line?.split(/\s+/)[1] ?? NaN) * 1024;
}

// User and system time of a process so far, in milliseconds.
function cpuMs(pid: number): number {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]!.split(' ');
  return ((Number(fields[11]) + Number(fields[12])) * 1000) / CLOCK_TICKS_PER_SECOND;
}

interface Timing {
  ms: number;
  serverCpuMs: number;
}

const s3 = await startS3Server([BUCKET]);
const scratch = mkdtempSync(join(tmpdir(), 'zarel-bench-s3-'));
const vault = join(scratch, 'vault');
mkdirSync(vault);
const bridge = new BridgeClient();
await bridge.call('vault_set_root', { vaultPath: vault });
const config = { endpoint: s3.endpoint, accessKeyId: ACCESS_KEY_ID, secretAccessKey: SECRET_ACCESS_KEY, region: 'us-east-1', bucket: BUCKET };
const curlAuth = ['-sS', '-f', '--aws-sigv4', 'aws:amz:us-east-1:s3', '--user', `${ACCESS_KEY_ID}:${SECRET_ACCESS_KEY}`];
const objectUrl = (key: string) => `${s3.endpoint}/${BUCKET}/${key}`;

async function timed(work: () => Promise<void>): Promise<Timing> {
  const cpuBefore = cpuMs(s3.pid!);
  const start = performance.now();
  await work();
  return { ms: performance.now() - start, serverCpuMs: cpuMs(s3.pid!) - cpuBefore };
}

function writeFile(path: string, bytes: Buffer): void {
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, bytes);
}

async function expectSuccess(cmd: string, args: Record<string, unknown>): Promise<void> {
  const result = await bridge.call<{ success: boolean; failed?: number }>(cmd, args);
  if (!result.success) throw new Error(`${cmd} failed: ${JSON.stringify(result).slice(0, 300)}`);
}

interface Contender {
  name: string;
  work: () => Promise<void>;
}

// Runs every contender `runs` times, taking turns, and prints the medians
// and each contender's ratio to the last one (the reference).
async function compare(title: string, contenders: Contender[], runs: number): Promise<void> {
  const timings = contenders.map(() => [] as Timing[]);
  for (let r = 0; r < runs; r++) {
    for (let k = 0; k < contenders.length; k++) {
      const i = (k + r) % contenders.length;
      timings[i]!.push(await timed(contenders[i]!.work));
    }
  }
  console.log(`\n${title} (medians of ${runs} runs)`);
  const medians = timings.map((list) => median(list.map((t) => t.ms)));
  contenders.forEach((contender, i) => {
    const serverCpu = median(timings[i]!.map((t) => t.serverCpuMs));
    report(`  ${contender.name}`, `${medians[i]!.toFixed(0)} ms (s3rver CPU ${serverCpu.toFixed(0)} ms)`);
  });
  const reference = contenders.at(-1)!;
  for (let i = 0; i < contenders.length - 1; i++) {
    report(`  ratio ${contenders[i]!.name} / ${reference.name}`, (medians[i]! / medians.at(-1)!).toFixed(2));
  }
}

async function curlConfig(name: string, blocks: string[][]): Promise<void> {
  const common = ['silent', 'show-error', 'fail', 'aws-sigv4 = "aws:amz:us-east-1:s3"', `user = "${ACCESS_KEY_ID}:${SECRET_ACCESS_KEY}"`];
  const file = join(scratch, `${name}.curlrc`);
  writeFileSync(file, blocks.map((block) => [...common, ...block].join('\n')).join('\nnext\n'));
  await run('curl', ['--parallel', '--parallel-max', String(PARALLEL), '-K', file]);
}

async function benchBig(): Promise<void> {
  const big = randomBytes(BIG);
  const hash = createHash('sha256').update(big).digest('hex');
  writeFile(join(vault, 'big/object.bin'), big);
  writeFile(join(scratch, 'big.bin'), big);
  const bigBase64 = big.toString('base64');
  const checkSize = (path: string) => {
    if (statSync(path).size !== BIG) throw new Error(`${path} is incomplete`);
  };

  await compare('50 MB upload', [
    {
      name: 'bridge s3_upload_vault_file',
      work: () => expectSuccess('s3_upload_vault_file', { relativePath: 'big/object.bin', key: 'big/vault.bin', config }),
    },
    {
      name: 'bridge s3_upload (base64 from the page)',
      work: async () => {
        await bridge.call('s3_upload', { file: { name: 'o.bin', type: 'application/octet-stream', key: 'big/page.bin', buffer: bigBase64 }, config });
      },
    },
    {
      name: 'openssl dgst -sha256, then curl --aws-sigv4',
      work: async () => {
        const file = join(scratch, 'big.bin');
        const { stdout } = await run('openssl', ['dgst', '-sha256', '-r', file]);
        const digest = stdout.split(' ')[0]!;
        if (digest !== hash) throw new Error('openssl digest differs');
        await run('curl', [...curlAuth, '-X', 'PUT', '-H', 'Content-Type: application/octet-stream', '-H', `x-amz-content-sha256: ${digest}`, '--data-binary', `@${file}`, objectUrl('big/curl.bin')]);
      },
    },
  ], BIG_RUNS);

  await compare('50 MB download', [
    {
      name: 'bridge s3_download_vault_file',
      work: async () => {
        await expectSuccess('s3_download_vault_file', { key: 'big/curl.bin', relativePath: 'big/down.bin', config });
        checkSize(join(vault, 'big/down.bin'));
      },
    },
    {
      name: 'bridge s3_download_file (base64 to the page)',
      work: async () => {
        const result = await bridge.call<{ base64: string }>('s3_download_file', { key: 'big/curl.bin', config });
        if (Buffer.from(result.base64, 'base64').length !== BIG) throw new Error('bridge download incomplete');
      },
    },
    {
      name: 'curl --aws-sigv4 -o file',
      work: async () => {
        await run('curl', [...curlAuth, '-H', `x-amz-content-sha256: ${EMPTY_HASH}`, '-o', join(scratch, 'down.bin'), objectUrl('big/curl.bin')]);
        checkSize(join(scratch, 'down.bin'));
      },
    },
  ], BIG_RUNS);
}

async function benchParallel(): Promise<void> {
  const small = randomBytes(SMALL);
  const hash = createHash('sha256').update(small).digest('hex');
  const names = Array.from({ length: OBJECTS }, (_, i) => `${String(i).padStart(4, '0')}.bin`);
  for (const name of names) writeFile(join(vault, 'small', name), small);
  writeFile(join(scratch, 'small.bin'), small);
  mkdirSync(join(scratch, 'dl'), { recursive: true });

  await compare(`${OBJECTS} x 4 KB upload, ${PARALLEL} at a time`, [
    {
      name: 'bridge s3_upload_vault_files (one command)',
      work: () =>
        expectSuccess('s3_upload_vault_files', { items: names.map((name) => ({ relativePath: `small/${name}`, key: `small/bridge/${name}` })), config }),
    },
    {
      name: `curl --parallel --parallel-max ${PARALLEL}`,
      work: () =>
        curlConfig(
          'upload',
          names.map((name) => [
            `upload-file = "${join(scratch, 'small.bin')}"`,
            'header = "Content-Type: application/octet-stream"',
            `header = "x-amz-content-sha256: ${hash}"`,
            `url = "${objectUrl(`small/curl/${name}`)}"`,
          ]),
        ),
    },
  ], RUNS);

  await compare(`${OBJECTS} x 4 KB download, ${PARALLEL} at a time`, [
    {
      name: 'bridge s3_download_vault_files (one command)',
      work: () =>
        expectSuccess('s3_download_vault_files', { items: names.map((name) => ({ key: `small/curl/${name}`, relativePath: `dl/${name}` })), config }),
    },
    {
      name: `curl --parallel --parallel-max ${PARALLEL}`,
      work: () =>
        curlConfig(
          'download',
          names.map((name) => [`header = "x-amz-content-sha256: ${EMPTY_HASH}"`, `output = "${join(scratch, 'dl', name)}"`, `url = "${objectUrl(`small/curl/${name}`)}"`]),
        ),
    },
  ], RUNS);
}

interface MemoryFigures {
  peak: number;
  idle: number;
  ms: number;
}

// Medians over fresh bridges of the peak resident memory while `work` runs,
// the memory of the idle bridge before it, and the time `work` took.
async function freshBridgeMemory(work: (probe: BridgeClient) => Promise<void>): Promise<MemoryFigures> {
  const runs: MemoryFigures[] = [];
  for (let r = 0; r < BIG_RUNS; r++) {
    const probe = new BridgeClient();
    try {
      await probe.call('vault_set_root', { vaultPath: vault });
      const idle = statusField(probe.pid!, 'VmHWM');
      const start = performance.now();
      await work(probe);
      runs.push({ peak: statusField(probe.pid!, 'VmHWM'), idle, ms: performance.now() - start });
    } finally {
      await probe.close();
    }
  }
  return { peak: median(runs.map((run) => run.peak)), idle: median(runs.map((run) => run.idle)), ms: median(runs.map((run) => run.ms)) };
}

// Peak resident memory of a fresh bridge that uploads one payload.
async function benchMemory(): Promise<void> {
  const payload = randomBytes(MEMORY_PAYLOAD);
  writeFile(join(vault, 'memory/object.bin'), payload);
  const payloadBase64 = payload.toString('base64');
  const ways: [string, (probe: BridgeClient) => Promise<unknown>][] = [
    ['s3_upload with base64 bytes', (probe) => probe.call('s3_upload', { file: { name: 'm.bin', type: 'application/octet-stream', key: 'memory/page.bin', buffer: payloadBase64 }, config })],
    ['s3_upload_vault_file', (probe) => probe.call('s3_upload_vault_file', { relativePath: 'memory/object.bin', key: 'memory/vault.bin', config })],
  ];
  console.log(`\nbridge peak memory uploading ${MEMORY_PAYLOAD / MIB} MB (medians of ${BIG_RUNS} fresh bridges)`);
  for (const [name, upload] of ways) {
    const { peak, idle } = await freshBridgeMemory(async (probe) => {
      await upload(probe);
    });
    report(`  ${name}`, `${(peak / MIB).toFixed(0)} MB peak = ${(peak / MEMORY_PAYLOAD).toFixed(2)} x payload (idle bridge ${(idle / MIB).toFixed(0)} MB)`);
  }
}

// A file of `size` bytes written a few MiB at a time, so the benchmark itself holds little.
function writeLargeFile(path: string, size: number): void {
  mkdirSync(join(path, '..'), { recursive: true });
  writeFileSync(path, '');
  const chunk = randomBytes(8 * MIB);
  for (let written = 0; written < size; written += chunk.length) appendFileSync(path, chunk.subarray(0, Math.min(chunk.length, size - written)));
}

// Peak resident memory of fresh bridges moving large vault files.
async function benchLargeTransferMemory(): Promise<void> {
  writeLargeFile(join(vault, 'large/object.bin'), LARGE);
  await expectSuccess('s3_upload_vault_file', { relativePath: 'large/object.bin', key: 'large/object.bin', config });
  const batch = Array.from({ length: LARGE_BATCH }, (_, i) => ({ key: `large/part-${i}.bin`, relativePath: `large/part-${i}.bin` }));
  for (const item of batch) writeLargeFile(join(vault, item.relativePath), LARGE_BATCH_EACH);
  await expectSuccess('s3_upload_vault_files', { items: batch, config });

  const ways: [string, number, string, Record<string, unknown>][] = [
    [`s3_download_vault_file, one ${LARGE / MIB} MiB object`, LARGE, 's3_download_vault_file', { key: 'large/object.bin', relativePath: 'large/down.bin', config }],
    [`s3_upload_vault_file, one ${LARGE / MIB} MiB file`, LARGE, 's3_upload_vault_file', { relativePath: 'large/object.bin', key: 'large/up.bin', config }],
    [
      `s3_download_vault_files, ${LARGE_BATCH} x ${LARGE_BATCH_EACH / MIB} MiB at once`,
      LARGE_BATCH * LARGE_BATCH_EACH,
      's3_download_vault_files',
      { items: batch.map((item) => ({ ...item, relativePath: `large/down-${item.key.slice(6)}` })), config },
    ],
  ];
  console.log(`\nbridge peak memory moving large vault files (medians of ${BIG_RUNS} fresh bridges)`);
  for (const [name, bytes, cmd, args] of ways) {
    const { peak, idle, ms } = await freshBridgeMemory(async (probe) => {
      const result = await probe.call<{ success: boolean }>(cmd, args);
      if (!result.success) throw new Error(`${name} failed: ${JSON.stringify(result).slice(0, 300)}`);
    });
    report(`  ${name}`, `${(peak / MIB).toFixed(0)} MB peak RSS = ${(peak / bytes).toFixed(3)} x the bytes moved (idle bridge ${(idle / MIB).toFixed(0)} MB, ${(ms / 1000).toFixed(1)} s)`);
  }
}

try {
  await benchParallel();
  await benchBig();
  await benchMemory();
  await benchLargeTransferMemory();
  console.log('\n(targets: 50 MB each way <= 1.5 x curl; 1,000 x 4 KB in parallel <= 1.0 x curl; peak memory <= 3 x payload; large vault files stream: peak memory stays near the idle bridge)');
} finally {
  await bridge.close();
  await s3.stop();
  rmSync(scratch, { recursive: true, force: true });
}
