// Transfers of vault files by path, one at a time and in batches, through the
// real zarel-bridge against s3rver on loopback; a fault proxy brings the
// failures of a network, and an independent client reads back what landed.
import { randomBytes } from 'node:crypto';
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { BridgeClient } from './bridgeClient';
import { type FaultProxy, startFaultProxy } from './faultProxy';
import { IndependentS3 } from './independentS3';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, type S3Server, startS3Server } from './s3Server';

type Result = Record<string, unknown>;
type Batch = { success: boolean; succeeded: number; failed: number; results: Result[] };

const DEADLINE_MS = 3000;

let s3: S3Server;
let proxy: FaultProxy;
let bridge: BridgeClient;
let independent: IndependentS3;
let scratch: string;
let vault: string;

function config(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return { endpoint: s3.endpoint, accessKeyId: ACCESS_KEY_ID, secretAccessKey: SECRET_ACCESS_KEY, region: 'us-east-1', bucket: 'zarel', ...overrides };
}

const viaProxy = () => config({ endpoint: proxy.endpoint });

function putVaultFile(relativePath: string, bytes: Buffer): void {
  const path = join(vault, relativePath);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, bytes);
}

const vaultFile = (relativePath: string) => readFileSync(join(vault, relativePath));

// The most resident memory a process has held so far.
function peakMemory(pid: number): number {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((entry) => entry.startsWith('VmHWM:'));
  return Number(line?.split(/\s+/)[1] ?? NaN) * 1024;
}

beforeAll(async () => {
  s3 = await startS3Server(['zarel']);
  proxy = await startFaultProxy(s3.port);
  independent = new IndependentS3(s3.endpoint, 'zarel', ACCESS_KEY_ID, SECRET_ACCESS_KEY);
  scratch = mkdtempSync(join(tmpdir(), 'zarel-transfers-'));
  vault = join(scratch, 'vault');
  mkdirSync(vault);
  bridge = new BridgeClient({ ZAREL_S3_STALL_TIMEOUT_SECONDS: '3', ZAREL_S3_CONNECT_TIMEOUT_MS: '2000', ZAREL_S3_DEADLINE_MS: '15000' });
  await bridge.call('vault_set_root', { vaultPath: vault });
});

afterAll(async () => {
  await bridge?.close();
  await proxy?.stop();
  await s3?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

beforeEach(() => {
  proxy.fault = { kind: 'pass' };
  proxy.script([]);
  proxy.seen.length = 0;
});

describe('one vault file', () => {
  it('uploads a file by vault path and downloads an object over an older, longer file', async () => {
    const sealed = randomBytes(100_000);
    putVaultFile('docs/d_1.enc', sealed);
    const uploaded = await bridge.call<Result>('s3_upload_vault_file', { relativePath: 'docs/d_1.enc', key: 'vaults/v1/docs/d_1.enc', config: config() });
    const stored = await independent.get('vaults/v1/docs/d_1.enc');
    expect(stored.body.equals(sealed)).toBe(true);
    expect(uploaded).toEqual({ success: true, relativePath: 'docs/d_1.enc', key: 'vaults/v1/docs/d_1.enc', size: sealed.length, etag: stored.etag });

    putVaultFile('restore/d_1.enc', randomBytes(250_000));
    const downloaded = await bridge.call<Result>('s3_download_vault_file', { key: 'vaults/v1/docs/d_1.enc', relativePath: 'restore/d_1.enc', config: config() });
    expect(downloaded).toEqual({ success: true, key: 'vaults/v1/docs/d_1.enc', relativePath: 'restore/d_1.enc', size: sealed.length, etag: stored.etag });
    expect(vaultFile('restore/d_1.enc').equals(sealed)).toBe(true);
    expect(readdirSync(join(vault, 'restore'))).toEqual(['d_1.enc']);
  });

  it('leaves the existing file as it was when a download is cut short, refused or missing', async () => {
    await independent.put('vaults/v1/cut.enc', randomBytes(64_000));
    const before = randomBytes(1000);
    putVaultFile('keep/cut.enc', before);
    const download = () => bridge.call<Result>('s3_download_vault_file', { key: 'vaults/v1/cut.enc', relativePath: 'keep/cut.enc', config: viaProxy() });

    proxy.fault = { kind: 'truncate' };
    expect(await download()).toMatchObject({ success: false, message: 'Failed to read downloaded object body', detail: expect.stringMatching(/^response error: /) });
    proxy.fault = { kind: 'status', status: 403, code: 'AccessDenied', message: 'Access Denied' };
    expect(await download()).toMatchObject({ success: false, message: 'Failed to download object', status: 403, errorCode: 'AccessDenied' });
    proxy.fault = { kind: 'pass' };
    const missing = await bridge.call<Result>('s3_download_vault_file', { key: 'vaults/v1/none.enc', relativePath: 'keep/cut.enc', config: config() });
    expect(missing).toEqual({ success: false, key: 'vaults/v1/none.enc', relativePath: 'keep/cut.enc', message: 'Failed to download object', status: 404, errorCode: 'NoSuchKey' });

    expect(vaultFile('keep/cut.enc').equals(before)).toBe(true);
    expect(readdirSync(join(vault, 'keep'))).toEqual(['cut.enc']);
  });

  it('refuses paths outside the vault and empty keys before any request', async () => {
    putVaultFile('docs/ok.enc', Buffer.from('ok'));
    const outside = ['../outside.enc', '/etc/passwd', 'docs/../../outside.enc', 'C:\\outside.enc', '\\\\server\\share\\outside.enc'];
    expect(await bridge.call('s3_download_vault_file', { key: 'vaults/v1/docs/d_1.enc', relativePath: '.', config: viaProxy() })).toMatchObject({
      success: false,
      message: 'Failed to write vault file: Invalid path',
    });
    for (const relativePath of outside) {
      expect(await bridge.call('s3_upload_vault_file', { relativePath, key: 'vaults/v1/x.enc', config: viaProxy() }), relativePath).toMatchObject({
        success: false,
        message: 'Failed to read vault file: Invalid path',
      });
      expect(await bridge.call('s3_download_vault_file', { key: 'vaults/v1/docs/d_1.enc', relativePath, config: viaProxy() }), relativePath).toMatchObject({
        success: false,
        message: 'Failed to write vault file: Invalid path',
      });
    }
    expect(await bridge.call('s3_upload_vault_file', { relativePath: 'docs/ok.enc', key: '', config: viaProxy() })).toMatchObject({ success: false, message: 'Object key is required' });
    expect(await bridge.call('s3_download_vault_file', { key: '', relativePath: 'docs/ok.enc', config: viaProxy() })).toMatchObject({ success: false, message: 'Object key is required' });
    expect(proxy.seen).toEqual([]);
    expect(existsSync(join(scratch, 'outside.enc'))).toBe(false);
  });
});

describe('links inside the vault', () => {
  it('are never followed out of the vault, to read or to write', async () => {
    const outside = join(scratch, 'outside');
    mkdirSync(outside);
    writeFileSync(join(outside, 'secret.txt'), 'outside the vault');
    symlinkSync(outside, join(vault, 'linked'));
    symlinkSync(join(outside, 'secret.txt'), join(vault, 'link.enc'));
    await independent.put('vaults/links/x.enc', Buffer.from('from the bucket'));

    for (const relativePath of ['linked/secret.txt', 'link.enc']) {
      expect(await bridge.call('s3_upload_vault_file', { relativePath, key: 'vaults/links/leak.enc', config: config() }), relativePath).toMatchObject({
        success: false,
        message: expect.stringMatching(/^Failed to read vault file: /),
      });
    }
    expect((await independent.head('vaults/links/leak.enc')).status).toBe(404);

    expect(await bridge.call('s3_download_vault_file', { key: 'vaults/links/x.enc', relativePath: 'linked/new.enc', config: config() })).toMatchObject({
      success: false,
      message: expect.stringMatching(/^Failed to write vault file: /),
    });
    // A link is replaced as the link itself: the file it pointed to stays as it was.
    expect(await bridge.call('s3_download_vault_file', { key: 'vaults/links/x.enc', relativePath: 'link.enc', config: config() })).toMatchObject({ success: true });
    expect(lstatSync(join(vault, 'link.enc')).isFile()).toBe(true);
    expect(vaultFile('link.enc').toString()).toBe('from the bucket');
    expect(readdirSync(outside)).toEqual(['secret.txt']);
    expect(readFileSync(join(outside, 'secret.txt'), 'utf8')).toBe('outside the vault');
  });
});

describe('batches', () => {
  // Sizes from empty to a few chunks; keys with blanks and non-ASCII text.
  function files(prefix: string, count: number): { relativePath: string; key: string; bytes: Buffer }[] {
    return Array.from({ length: count }, (_, i) => ({
      relativePath: `${prefix}/d_${i}.enc`,
      key: `vaults/batch/${prefix}/文件 ${i}.enc`,
      bytes: randomBytes(i === 0 ? 0 : (i * 7919) % 70_000),
    }));
  }

  it('moves many files each way in parallel batches and keeps every object intact', async () => {
    const sets = [files('a', 90), files('b', 90)];
    for (const file of sets.flat()) putVaultFile(file.relativePath, file.bytes);

    const uploads = await Promise.all(
      sets.map((set) => bridge.call<Batch>('s3_upload_vault_files', { items: set.map(({ relativePath, key }) => ({ relativePath, key })), config: config() })),
    );
    for (const [i, batch] of uploads.entries()) {
      expect(batch).toMatchObject({ success: true, succeeded: 90, failed: 0 });
      expect(batch.results.map((result) => result.key)).toEqual(sets[i]!.map((file) => file.key));
    }
    for (const file of sets.flat()) {
      const stored = await independent.get(file.key);
      expect(stored.body.equals(file.bytes), file.key).toBe(true);
    }

    const downloads = await Promise.all(
      sets.map((set) =>
        bridge.call<Batch>('s3_download_vault_files', { items: set.map(({ key, relativePath }) => ({ key, relativePath: `copy/${relativePath}` })), config: config() }),
      ),
    );
    for (const batch of downloads) expect(batch).toMatchObject({ success: true, succeeded: 90, failed: 0 });
    for (const file of sets.flat()) expect(vaultFile(`copy/${file.relativePath}`).equals(file.bytes), file.relativePath).toBe(true);
  });

  it('keeps its connections: a batch opens no more than it runs at once, and commands reuse theirs', async () => {
    const set = files('reuse', 100);
    for (const file of set) putVaultFile(file.relativePath, file.bytes);
    const before = proxy.connections;
    const uploaded = await bridge.call<Batch>('s3_upload_vault_files', { items: set.map(({ relativePath, key }) => ({ relativePath, key })), config: viaProxy() });
    expect(uploaded).toMatchObject({ success: true, succeeded: 100 });
    expect(proxy.seen).toHaveLength(100);
    expect(proxy.connections - before).toBeLessThanOrEqual(8);

    const afterBatch = proxy.connections;
    for (const file of set.slice(0, 20)) {
      expect(await bridge.call('s3_head_object', { key: file.key, config: viaProxy() })).toMatchObject({ exists: true });
    }
    // One per worker thread of the bridge at most.
    expect(proxy.connections - afterBatch).toBeLessThanOrEqual(2);
  });

  it('answers every item on its own, in the order given', async () => {
    putVaultFile('mixed/good.enc', Buffer.from('good'));
    const uploaded = await bridge.call<Batch>('s3_upload_vault_files', {
      items: [
        { relativePath: 'mixed/good.enc', key: 'vaults/mixed/good.enc' },
        { relativePath: 'mixed/absent.enc', key: 'vaults/mixed/absent.enc' },
        { relativePath: '../escape.enc', key: 'vaults/mixed/escape.enc' },
        { relativePath: 'mixed/good.enc', key: '' },
      ],
      config: config(),
    });
    expect(uploaded).toMatchObject({ success: false, succeeded: 1, failed: 3 });
    expect(uploaded.results.map((result) => [result.success, result.message])).toEqual([
      [true, undefined],
      [false, expect.stringMatching(/^Failed to read vault file: /)],
      [false, 'Failed to read vault file: Invalid path'],
      [false, 'Object key is required'],
    ]);

    const downloaded = await bridge.call<Batch>('s3_download_vault_files', {
      items: [
        { key: 'vaults/mixed/good.enc', relativePath: 'mixed/back.enc' },
        { key: 'vaults/mixed/absent.enc', relativePath: 'mixed/none.enc' },
      ],
      config: config(),
    });
    expect(downloaded).toMatchObject({ success: false, succeeded: 1, failed: 1 });
    expect(downloaded.results[1]).toEqual({ success: false, key: 'vaults/mixed/absent.enc', relativePath: 'mixed/none.enc', message: 'Failed to download object', status: 404, errorCode: 'NoSuchKey' });
    expect(vaultFile('mixed/back.enc').toString()).toBe('good');
    expect(existsSync(join(vault, 'mixed/none.enc'))).toBe(false);

    const empty = await bridge.call<Batch>('s3_download_vault_files', { items: [], config: config() });
    expect(empty).toEqual({ success: true, succeeded: 0, failed: 0, results: [] });
  });

  it('refuses malformed items, naming the item and the field', async () => {
    const cases: [Record<string, unknown>, string][] = [
      [{ items: 'docs/a.enc', config: config() }, 'invalid args `items` for command `s3_upload_vault_files`: invalid type: expected an array'],
      [{ items: [{ relativePath: 'a', key: 'k' }, { relativePath: 'b' }], config: config() }, 'invalid args `items` for command `s3_upload_vault_files`: item 1: field `key`: missing required key key'],
      [{ items: [7], config: config() }, 'invalid args `items` for command `s3_upload_vault_files`: item 0: invalid type: expected an object'],
    ];
    for (const [args, error] of cases) expect(await bridge.send('s3_upload_vault_files', args)).toEqual({ ok: false, error });
  });
});

describe('retries', () => {
  it('retries a 503 and a reset connection on the way and succeeds', async () => {
    const sealed = randomBytes(20_000);
    putVaultFile('retry/up.enc', sealed);
    proxy.script([{ kind: 'status', status: 503, code: 'SlowDown', message: 'Reduce your request rate.' }, { kind: 'reset' }]);
    expect(await bridge.call('s3_upload_vault_file', { relativePath: 'retry/up.enc', key: 'vaults/retry/up.enc', config: viaProxy() })).toMatchObject({ success: true });
    expect(proxy.seen.map((request) => request.method)).toEqual(['PUT', 'PUT', 'PUT']);
    expect((await independent.get('vaults/retry/up.enc')).body.equals(sealed)).toBe(true);

    proxy.seen.length = 0;
    proxy.script([{ kind: 'reset' }, { kind: 'status', status: 500 }, { kind: 'truncate' }]);
    expect(await bridge.call('s3_download_vault_file', { key: 'vaults/retry/up.enc', relativePath: 'retry/down.enc', config: viaProxy() })).toMatchObject({ success: true });
    expect(proxy.seen).toHaveLength(4);
    expect(vaultFile('retry/down.enc').equals(sealed)).toBe(true);
  });

  it('ends a request that keeps failing after a few attempts with its status and code', async () => {
    putVaultFile('retry/busy.enc', Buffer.from('busy'));
    proxy.fault = { kind: 'status', status: 503, code: 'SlowDown', message: 'Reduce your request rate.' };
    expect(await bridge.call('s3_upload_vault_file', { relativePath: 'retry/busy.enc', key: 'vaults/retry/busy.enc', config: viaProxy() })).toEqual({
      success: false,
      relativePath: 'retry/busy.enc',
      key: 'vaults/retry/busy.enc',
      message: 'Failed to upload object',
      status: 503,
      errorCode: 'SlowDown',
    });
    expect(proxy.seen).toHaveLength(4);
    expect(await bridge.call('s3_download_file', { key: 'vaults/retry/busy.enc', config: viaProxy() })).toEqual({
      success: false,
      base64: '',
      message: 'Failed to download object',
      status: 503,
      errorCode: 'SlowDown',
    });
    expect(await bridge.send('s3_upload', { file: { name: 'b.png', type: 'image/png', key: 'k.png', buffer: 'AA==' }, config: viaProxy() })).toEqual({
      ok: false,
      error: 'service error (HTTP 503 SlowDown)',
    });
  });

  it('does not retry answers that another attempt would not change', async () => {
    for (const fault of [
      { kind: 'status', status: 404, code: 'NoSuchKey', message: 'The specified key does not exist.' },
      { kind: 'status', status: 403, code: 'AccessDenied', message: 'Access Denied' },
      { kind: 'status', status: 501, code: 'NotImplemented', message: 'Not implemented' },
    ] as const) {
      proxy.seen.length = 0;
      proxy.fault = fault;
      expect(await bridge.call('s3_download_file', { key: 'vaults/x.enc', config: viaProxy() })).toMatchObject({ success: false, status: fault.status, errorCode: fault.code });
      expect(proxy.seen, fault.code).toHaveLength(1);
    }
  });
});

describe('stalled and trickling services', () => {
  let quick: BridgeClient;

  beforeAll(async () => {
    quick = new BridgeClient({ ZAREL_S3_STALL_TIMEOUT_SECONDS: '1', ZAREL_S3_CONNECT_TIMEOUT_MS: '2000', ZAREL_S3_DEADLINE_MS: String(DEADLINE_MS) });
    await quick.call('vault_set_root', { vaultPath: vault });
  });

  afterAll(async () => {
    await quick?.close();
  });

  // The bound is generous: it tells a deadline kept from none at all.
  it.each([
    ['a silent service', { kind: 'stall' }],
    ['a service that trickles faster than the stall limit', { kind: 'trickle', bytes: 2048, everyMs: 250 }],
  ] as const)('leaves %s at the deadline', async (_name, fault) => {
    proxy.fault = fault;
    const started = performance.now();
    const result = await quick.call<Result>('s3_download_vault_file', { key: 'vaults/slow.enc', relativePath: 'slow/x.enc', config: viaProxy() });
    expect(performance.now() - started).toBeLessThan(DEADLINE_MS + 8000);
    expect(result).toMatchObject({ success: false, message: 'Failed to download object', detail: expect.stringMatching(/^request has timed out: /) });
    expect(existsSync(join(vault, 'slow/x.enc'))).toBe(false);
  });
});

describe('object size limit', () => {
  const MIB = 1024 * 1024;
  const limited = (maxObjectMiB: unknown) => config({ maxObjectMiB });

  it('refuses objects over the profile\'s limit both ways, before sending and as soon as the answer says so', async () => {
    const big = randomBytes(1.5 * MIB);
    await independent.put('vaults/cap/big.enc', big);
    putVaultFile('cap/big.enc', big);
    const before = randomBytes(1000);
    putVaultFile('cap/existing.enc', before);
    const tooLarge = 'object too large: the object is larger than the limit of 1 MiB';

    expect(await bridge.call('s3_download_vault_file', { key: 'vaults/cap/big.enc', relativePath: 'cap/existing.enc', config: limited(1) })).toEqual({
      success: false,
      key: 'vaults/cap/big.enc',
      relativePath: 'cap/existing.enc',
      message: 'Failed to download object',
      detail: tooLarge,
    });
    expect(vaultFile('cap/existing.enc').equals(before)).toBe(true);
    expect(readdirSync(join(vault, 'cap')).sort()).toEqual(['big.enc', 'existing.enc']);
    expect(await bridge.call('s3_download_file', { key: 'vaults/cap/big.enc', config: limited(1) })).toEqual({ success: false, base64: '', message: 'Failed to download object' });

    const viaProxyLimited = { ...viaProxy(), maxObjectMiB: 1 };
    expect(await bridge.call('s3_upload_vault_file', { relativePath: 'cap/big.enc', key: 'vaults/cap/up.enc', config: viaProxyLimited })).toEqual({
      success: false,
      relativePath: 'cap/big.enc',
      key: 'vaults/cap/up.enc',
      message: 'Failed to upload object',
      detail: tooLarge,
    });
    expect(await bridge.send('s3_upload', { file: { name: 'b.bin', type: 'application/octet-stream', key: 'vaults/cap/page.bin', buffer: big.toString('base64') }, config: viaProxyLimited })).toEqual({
      ok: false,
      error: 'object too large',
    });
    expect(proxy.seen).toEqual([]);

    // Within a larger limit both go through.
    expect(await bridge.call('s3_upload_vault_file', { relativePath: 'cap/big.enc', key: 'vaults/cap/up.enc', config: limited(2) })).toMatchObject({ success: true, size: big.length });
    expect(await bridge.call('s3_download_vault_file', { key: 'vaults/cap/up.enc', relativePath: 'cap/existing.enc', config: limited(2) })).toMatchObject({ success: true, size: big.length });
    expect(vaultFile('cap/existing.enc').equals(big)).toBe(true);
  });

  it('refuses a limit that is not a whole number of MiB from 1 to 65536', async () => {
    for (const value of [0, -1, 1.5, '1', 65537]) {
      expect(await bridge.send('s3_download_file', { key: 'k', config: limited(value) }), String(value)).toEqual({
        ok: false,
        error: 'invalid args `config` for command `s3_download_file`: field `maxObjectMiB`: invalid value: expected a whole number from 1 to 65536',
      });
    }
  });

  it('streams a download to its file: the bridge\'s memory does not grow with the object', async () => {
    const size = 64 * MIB;
    await independent.put('vaults/cap/large.enc', randomBytes(size));
    const fresh = new BridgeClient();
    try {
      await fresh.call('vault_set_root', { vaultPath: vault });
      await fresh.call('s3_head_object', { key: 'vaults/cap/large.enc', config: config() });
      const idle = peakMemory(fresh.pid!);
      expect(await fresh.call('s3_download_vault_file', { key: 'vaults/cap/large.enc', relativePath: 'cap/large.enc', config: config() })).toMatchObject({ success: true, size });
      // Held in memory, the body alone would add 64 MiB.
      expect(peakMemory(fresh.pid!) - idle).toBeLessThan(16 * MIB);
    } finally {
      await fresh.close();
    }
  });
});

describe('conditional requests', () => {
  it('answers ETags, and "not modified" without touching the file when the object is unchanged', async () => {
    const sealed = randomBytes(5000);
    putVaultFile('cond/a.enc', sealed);
    const { etag } = await bridge.call<{ etag: string }>('s3_upload_vault_file', { relativePath: 'cond/a.enc', key: 'vaults/cond/a.enc', config: config() });
    expect(etag).toBe((await independent.head('vaults/cond/a.enc')).etag);

    expect(await bridge.call('s3_head_object', { key: 'vaults/cond/a.enc', config: config() })).toEqual({ success: true, exists: true, size: 5000, etag });
    expect(await bridge.call('s3_head_object', { key: 'vaults/cond/none.enc', config: config() })).toEqual({ success: true, exists: false });

    putVaultFile('cond/local.enc', Buffer.from('local edit'));
    expect(await bridge.call('s3_download_vault_file', { key: 'vaults/cond/a.enc', relativePath: 'cond/local.enc', ifNoneMatch: etag, config: config() })).toEqual({
      success: true,
      key: 'vaults/cond/a.enc',
      relativePath: 'cond/local.enc',
      notModified: true,
      etag,
    });
    expect(vaultFile('cond/local.enc').toString()).toBe('local edit');
    expect(await bridge.call('s3_download_file', { key: 'vaults/cond/a.enc', ifNoneMatch: etag, config: config() })).toEqual({ success: true, base64: '', etag, notModified: true });

    const changed = await bridge.call<Result>('s3_download_vault_file', { key: 'vaults/cond/a.enc', relativePath: 'cond/local.enc', ifNoneMatch: '"stale"', config: config() });
    expect(changed).toMatchObject({ success: true, etag, size: 5000 });
    expect(vaultFile('cond/local.enc').equals(sealed)).toBe(true);
  });

  it('sends upload preconditions to the service as given', async () => {
    putVaultFile('cond/b.enc', Buffer.from('b'));
    await bridge.call('s3_upload_vault_file', { relativePath: 'cond/b.enc', key: 'vaults/cond/b.enc', ifMatch: '"abc"', ifNoneMatch: '*', config: viaProxy() });
    expect(proxy.seen.at(-1)?.headers).toMatchObject({ 'if-match': '"abc"', 'if-none-match': '*' });
    proxy.fault = { kind: 'status', status: 412, code: 'PreconditionFailed', message: 'At least one of the pre-conditions you specified did not hold' };
    expect(await bridge.call('s3_upload_vault_file', { relativePath: 'cond/b.enc', key: 'vaults/cond/b.enc', ifMatch: '"abc"', config: viaProxy() })).toMatchObject({
      success: false,
      status: 412,
      errorCode: 'PreconditionFailed',
    });
    expect(await bridge.call('s3_upload_vault_file', { relativePath: 'cond/b.enc', key: 'k', ifMatch: 'a\r\nx-evil: 1', config: config() })).toMatchObject({
      success: false,
      message: 'Failed to upload object',
      detail: 'failed to construct request: a header holds a line break',
    });
  });
});
