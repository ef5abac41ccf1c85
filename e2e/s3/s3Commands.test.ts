// The host's six S3 commands, run by the real zarel-bridge against s3rver on
// loopback, with a fault-injecting proxy for the failures a network brings.
import { createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BridgeClient } from './bridgeClient';
import { type FaultProxy, startFaultProxy } from './faultProxy';
import { IndependentS3 } from './independentS3';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, type S3Server, startS3Server } from './s3Server';

type Envelope = Record<string, unknown>;

const RULE1 = {
  detail: '存储桶不存在，或 Bucket Name 填错了。',
  hint: '请确认 Bucket Name 是否和 OSS 控制台中的名称完全一致。',
  suspectFields: ['bucket'],
};
const RULE3 = {
  detail: 'Access Key ID 不正确，或该账号不存在。',
  hint: '请重新从阿里云控制台复制 Access Key ID。',
  suspectFields: ['accessKeyId'],
  errorCode: 'InvalidAccessKeyId',
};
const RULE4 = {
  detail: '通常是 Access Key ID 和 Secret Access Key 不是同一对，或 Secret Access Key 填错了。',
  hint: '如果你刚复制过密钥，建议删除输入框内容后重新粘贴一次，避免带入空格或换行。',
  suspectFields: ['accessKeyId', 'secretAccessKey', 'region', 'endpoint'],
  errorCode: 'SignatureDoesNotMatch',
};
const RULE6A = {
  message: '读取远程 Vault 目录失败：当前账号没有列出文件的权限。',
  detail: '鉴权通过后仍无法列举对象。更像是当前 AK/SK 缺少这个 Bucket 的 ListBucket / ListObjects 权限。',
  hint: '这通常不是网络问题，而是当前账号权限不够。',
};
const RULE7 = {
  detail: '更像是 Endpoint 无法连通，或域名/网络/TLS 证书有问题。',
  hint: '请确认 Endpoint 能正常访问，且没有填错域名。',
  suspectFields: ['endpoint'],
};

let s3: S3Server;
let proxy: FaultProxy;
let bridge: BridgeClient;
let closedPortEndpoint: string;
let independent: IndependentS3;

function config(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    endpoint: s3.endpoint,
    accessKeyId: ACCESS_KEY_ID,
    secretAccessKey: SECRET_ACCESS_KEY,
    region: 'us-east-1',
    bucket: 'zarel',
    publicUrl: '',
    uploadPath: '',
    enabled: true,
    syncEnabled: true,
    ...overrides,
  };
}

function bytesOf(text: string): number[] {
  return [...Buffer.from(text)];
}

async function freePortNobodyListensOn(): Promise<number> {
  const server = createServer();
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as { port: number };
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// Same values and the same key order.
function expectEnvelope(actual: unknown, expected: Envelope): void {
  expect(actual).toEqual(expected);
  expect(Object.keys(actual as Envelope)).toEqual(Object.keys(expected));
}

beforeAll(async () => {
  s3 = await startS3Server(['zarel', 'archive']);
  proxy = await startFaultProxy(s3.port);
  independent = new IndependentS3(s3.endpoint, 'zarel', ACCESS_KEY_ID, SECRET_ACCESS_KEY);
  closedPortEndpoint = `http://127.0.0.1:${await freePortNobodyListensOn()}`;
  // Limits short enough for the stalled cases, long enough for a busy s3rver's listings.
  bridge = new BridgeClient({ TZ: 'UTC', ZAREL_S3_STALL_TIMEOUT_SECONDS: '3', ZAREL_S3_CONNECT_TIMEOUT_MS: '2000', ZAREL_S3_DEADLINE_MS: '8000' });
});

afterAll(async () => {
  await bridge?.close();
  await proxy?.stop();
  await s3?.stop();
});

describe('object round trip', () => {
  it('uploads, lists, downloads and deletes an object whose key has blanks and non-ASCII', async () => {
    const key = 'vaults/v1/docs/d_文件 一+(1).enc';
    const bytes = Array.from({ length: 256 }, (_, i) => i);
    const url = await bridge.call('s3_upload', { file: { name: 'x.enc', type: 'application/octet-stream', key, buffer: bytes }, config: config() });
    expect(url).toBe(`${s3.endpoint}/zarel/${key}`);

    const listed = await bridge.call<Envelope>('s3_list_files', { prefix: 'vaults/v1/', config: config() });
    expect(Object.keys(listed)).toEqual(['success', 'files', 'message']);
    expect(listed).toMatchObject({ success: true, message: '列出成功' });
    expect(listed.files).toEqual([{ key, size: 256, lastModified: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3})?Z$/) }]);

    const downloaded = await bridge.call<Envelope>('s3_download_file', { key, config: config() });
    expectEnvelope(downloaded, { success: true, base64: Buffer.from(bytes).toString('base64'), etag: (await independent.head(key)).etag });

    expectEnvelope(await bridge.call('s3_delete_file', { key, config: config() }), { success: true, message: '删除成功' });
    expectEnvelope(await bridge.call('s3_download_file', { key, config: config() }), {
      success: false,
      base64: '',
      message: 'Failed to download object',
      status: 404,
      errorCode: 'NoSuchKey',
    });
    expect((await bridge.call<Envelope>('s3_list_files', { prefix: 'vaults/v1/', config: config() })).files).toEqual([]);
  });

  it('with a delimiter, names the folders below the prefix instead of the objects in them', async () => {
    const keys = ['delimited/a/vault.json', 'delimited/a/versions/docs/x/1.enc', 'delimited/b c/vault.json', 'delimited/top.json'];
    for (const key of keys) {
      await bridge.call('s3_upload', { file: { name: 'x', type: 'application/octet-stream', key, buffer: 'AA==' }, config: config() });
    }
    const listed = await bridge.call<{ files: { key: string }[]; prefixes: string[] }>('s3_list_files', {
      prefix: 'delimited/',
      delimiter: '/',
      config: config(),
    });
    expect(listed.files.map((file) => file.key)).toEqual(['delimited/top.json']);
    expect(listed.prefixes).toEqual(['delimited/a/', 'delimited/b c/']);
    // No delimiter, or an empty one, lists every object as before.
    for (const delimiter of [undefined, '']) {
      const all = await bridge.call<Envelope>('s3_list_files', { prefix: 'delimited/', delimiter, config: config() });
      expect(Object.keys(all)).toEqual(['success', 'files', 'message']);
      expect((all.files as { key: string }[]).map((file) => file.key).sort()).toEqual([...keys].sort());
    }
  });

  it('lists every page of a prefix that holds more than one page of objects', async () => {
    const count = 1003;
    const keys = Array.from({ length: count }, (_, i) => `paged/${String(i).padStart(4, '0')}.enc`);
    const uploads = await Promise.all(
      keys.map((key) => bridge.send('s3_upload', { file: { name: 'p.enc', type: 'application/octet-stream', key, buffer: [1] }, config: config() })),
    );
    expect(uploads.filter((reply) => !reply.ok)).toEqual([]);

    const listed = await bridge.call<{ success: boolean; files: { key: string }[] }>('s3_list_files', { prefix: 'paged/', config: config() });
    expect(listed.success).toBe(true);
    expect(listed.files.map((file) => file.key).sort()).toEqual(keys);
  });

  // A service (or a proxy in front of one) whose listing never ends: fresh
  // continuation tokens forever, or a token it gave before.
  async function listFrom(nextToken: (page: number) => string): Promise<{ envelope: Envelope; pages: number }> {
    let pages = 0;
    const server = createHttpServer((_request, response) => {
      pages++;
      response.setHeader('content-type', 'application/xml');
      response.end(
        '<?xml version="1.0" encoding="UTF-8"?><ListBucketResult><IsTruncated>true</IsTruncated>' +
          `<Contents><Key>k${pages}</Key><Size>1</Size></Contents><NextContinuationToken>${nextToken(pages)}</NextContinuationToken></ListBucketResult>`,
      );
    });
    await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const endpoint = `http://127.0.0.1:${(server.address() as { port: number }).port}`;
      const envelope = await bridge.call<Envelope>('s3_list_files', { prefix: '', config: config({ endpoint }) });
      return { envelope, pages };
    } finally {
      await new Promise((resolve) => server.close(resolve));
    }
  }

  const endless = (detail: string) => ({
    success: false,
    files: [],
    message: '列出远程 Vault 失败：服务返回的对象列表没有尽头。',
    detail,
    hint: '这通常是存储服务或其前面的代理出了问题；请确认 Endpoint 指向真正的 S3 兼容服务。',
    suspectFields: ['endpoint'],
  });

  it('stops a listing that hands out fresh continuation tokens forever, after a bounded number of pages', async () => {
    const { envelope, pages } = await listFrom((page) => `fresh-${page}`);
    expectEnvelope(envelope, endless('列表超过 1000 页仍未结束，已停止读取。'));
    expect(pages).toBe(1000);
  });

  it('stops a listing that comes back to a continuation token it gave before', async () => {
    const { envelope, pages } = await listFrom((page) => ['a', 'b', 'c', 'b'][page - 1] ?? 'never');
    expectEnvelope(envelope, endless('服务再次给出了之前用过的续页标记（continuation token），列表会无限循环，已停止读取。'));
    expect(pages).toBe(4);
  });
});

describe('upload', () => {
  it('names an object without a key by upload path, local date, id and extension', async () => {
    const before = new Date().toISOString().slice(0, 10).replaceAll('-', '/');
    const png = await bridge.call<string>('s3_upload', {
      file: { name: 'shot.final.png', type: 'image/png', key: '   ', buffer: bytesOf('png') },
      config: config({ uploadPath: ' /img/notes/ ' }),
    });
    const plain = await bridge.call<string>('s3_upload', {
      file: { name: 'README', type: 'text/plain', buffer: bytesOf('readme') },
      config: config({ uploadPath: null, publicUrl: 'https://cdn.example.test/files//' }),
    });
    const after = new Date().toISOString().slice(0, 10).replaceAll('-', '/');

    const pngKey = png.slice(`${s3.endpoint}/zarel/`.length);
    expect(png.startsWith(`${s3.endpoint}/zarel/img/notes/`)).toBe(true);
    expect(pngKey).toMatch(/^img\/notes\/\d{4}\/\d\d\/\d\d\/[a-z0-9]{8}\.png$/);
    expect([before, after]).toContain(pngKey.slice('img/notes/'.length, 'img/notes/'.length + 10));
    expect(plain).toMatch(/^https:\/\/cdn\.example\.test\/files\/uploads\/\d{4}\/\d\d\/\d\d\/[a-z0-9]{8}\.bin$/);

    const stored = await bridge.call<{ files: { key: string }[] }>('s3_list_files', { prefix: '', config: config() });
    const storedKeys = stored.files.map((file) => file.key);
    expect(storedKeys).toContain(pngKey);
    expect(storedKeys).toContain(plain.slice('https://cdn.example.test/files/'.length));
  });

  it('uses a key with surrounding blanks as it is', async () => {
    const key = ' spaced/key.txt ';
    await bridge.call('s3_upload', { file: { name: 'k.txt', type: 'text/plain', key, buffer: bytesOf('k') }, config: config() });
    const downloaded = await bridge.call<Envelope>('s3_download_file', { key, config: config() });
    expect(Buffer.from(downloaded.base64 as string, 'base64').toString()).toBe('k');
  });

  it('takes the bytes as base64 or as an array of integers', async () => {
    const bytes = Buffer.from([0, 1, 2, 250, 255]);
    for (const buffer of [bytes.toString('base64'), [...bytes]]) {
      await bridge.call('s3_upload', { file: { name: 'b.bin', type: 'application/octet-stream', key: 'forms/b.bin', buffer }, config: config() });
      const downloaded = await bridge.call<Envelope>('s3_download_file', { key: 'forms/b.bin', config: config() });
      expect(Buffer.from(downloaded.base64 as string, 'base64').equals(bytes)).toBe(true);
    }
  });

  it('stores a blank content type as application/octet-stream', async () => {
    await bridge.call('s3_upload', { file: { name: 'blank', type: ' ', key: 'forms/blank', buffer: 'AQI=' }, config: config() });
    const stored = await independent.head('forms/blank');
    expect(stored.status).toBe(200);
    expect(stored.contentType).toBe('application/octet-stream');
  });

  it('gives every image without a key a name of its own and never replaces a stored object', async () => {
    // Names taken from the clock came back after 36 uploads.
    const urls = await Promise.all(
      Array.from({ length: 40 }, (_, i) =>
        bridge.call<string>('s3_upload', { file: { name: `shot${i}.png`, type: 'image/png', buffer: Buffer.from(String(i)).toString('base64') }, config: config({ uploadPath: 'shots' }) }),
      ),
    );
    expect(new Set(urls).size).toBe(40);
    for (const [i, url] of urls.entries()) {
      expect(url).toMatch(/\/shots\/\d{4}\/\d\d\/\d\d\/[a-z0-9]{8}\.png$/);
      expect((await independent.get(url.slice(`${s3.endpoint}/zarel/`.length))).body.toString()).toBe(String(i));
    }
  });

  it('refuses to read a local path, and fails on missing content, bucket or bad bytes without storing anything', async () => {
    const file = { name: 'passwd', type: 'text/plain', key: 'refused/x' };
    const cases: [Record<string, unknown>, Record<string, unknown>, string][] = [
      [{ ...file, path: '/etc/passwd' }, config(), 'Uploading from a local path is not supported'],
      [{ ...file, path: '/etc/passwd', buffer: [1] }, config(), 'Uploading from a local path is not supported'],
      [{ ...file, path: null }, config(), 'No file content provided'],
      [{ ...file, buffer: [1] }, config({ bucket: '  ' }), 'Bucket is required'],
      [{ ...file, buffer: [1, 256] }, config(), 'invalid args `file` for command `s3_upload`: field `buffer`: invalid value: expected integers 0-255'],
      [{ ...file, buffer: 'AA=' }, config(), 'invalid args `file` for command `s3_upload`: field `buffer`: Invalid base64: invalid length'],
      [{ ...file, buffer: 7 }, config(), 'invalid args `file` for command `s3_upload`: field `buffer`: invalid type'],
      [{ type: 'text/plain', buffer: [1] }, config(), 'invalid args `file` for command `s3_upload`: field `name`: missing required key name'],
    ];
    for (const [payload, profile, error] of cases) {
      const reply = await bridge.send('s3_upload', { file: payload, config: profile });
      expect(reply.ok, JSON.stringify(payload)).toBe(false);
      expect(reply.ok ? '' : reply.error).toContain(error);
    }
    expect((await bridge.call<Envelope>('s3_list_files', { prefix: 'refused/', config: config() })).files).toEqual([]);
  });
});

describe('argument decoding', () => {
  it('names the command, the key and the missing or mistyped field', async () => {
    const { endpoint: _dropped, ...withoutEndpoint } = config();
    const cases: [string, Record<string, unknown>, string][] = [
      ['s3_list_files', { config: config() }, 'invalid args `prefix` for command `s3_list_files`: missing required key prefix'],
      ['s3_list_files', { prefix: '', config: withoutEndpoint }, 'invalid args `config` for command `s3_list_files`: field `endpoint`: missing required key endpoint'],
      ['s3_delete_file', { key: 'k', config: config({ bucket: 7 }) }, 'invalid args `config` for command `s3_delete_file`: field `bucket`: invalid type: expected a string or null'],
      ['s3_test_connection', { config: 'zarel' }, 'invalid args `config` for command `s3_test_connection`: invalid type: expected an object'],
      ['s3_discover_buckets', { config: config(), provider: 3 }, 'invalid args `provider` for command `s3_discover_buckets`'],
    ];
    for (const [cmd, args, error] of cases) {
      const reply = await bridge.send(cmd, args);
      expect(reply).toEqual({ ok: false, error: expect.stringContaining(error) });
    }
  });

  it('checks blank buckets before any request', async () => {
    const blank = config({ bucket: ' ', endpoint: closedPortEndpoint });
    expectEnvelope(await bridge.call('s3_list_files', { prefix: '', config: blank }), {
      success: false,
      files: [],
      message: '列出远程 Vault 失败：Bucket Name 不能为空。',
      hint: 'Bucket Name 不能为空。',
      suspectFields: ['bucket'],
    });
    expectEnvelope(await bridge.call('s3_download_file', { key: 'k', config: blank }), { success: false, base64: '', message: 'Bucket is required' });
    expectEnvelope(await bridge.call('s3_delete_file', { key: 'k', config: blank }), {
      success: false,
      message: 'Bucket is required',
      hint: 'Bucket Name 不能为空。',
      suspectFields: ['bucket'],
    });
  });
});

describe('crafted bucket names and regions', () => {
  // A listener on loopback that counts who connects: where a crafted name
  // would send the signed request.
  async function withListener(work: (port: number) => Promise<void>): Promise<number> {
    let connections = 0;
    const listener = createServer((socket) => {
      connections++;
      socket.destroy();
    });
    await new Promise<void>((resolve) => listener.listen(0, '127.0.0.1', resolve));
    try {
      await work((listener.address() as { port: number }).port);
    } finally {
      await new Promise((resolve) => listener.close(resolve));
    }
    return connections;
  }

  it('refuses a bucket name outside the S3 rules before any address is built, for every command', async () => {
    const connections = await withListener(async (port) => {
      const oss = 'https://oss-cn-hangzhou.aliyuncs.com';
      const crafted = [`x@127.0.0.1:${port}#`, `127.0.0.1:${port}/x`, 'Upper-Case', 'ab', 'a..b', '192.168.0.1', 'bucket_name', '-bucket'];
      for (const bucket of crafted) {
        for (const endpoint of [oss, closedPortEndpoint]) {
          const profile = config({ endpoint, bucket });
          const invalid = { success: false, message: 'Invalid bucket name' };
          expect(await bridge.call('s3_test_connection', { config: profile }), bucket).toMatchObject({ success: false, message: '连接测试失败：Bucket 名称格式不正确。', suspectFields: ['bucket'] });
          expect(await bridge.call('s3_list_files', { prefix: '', config: profile }), bucket).toMatchObject({ success: false, message: '列出远程 Vault失败：Bucket 名称格式不正确。' });
          expect(await bridge.call('s3_delete_file', { key: 'k', config: profile }), bucket).toMatchObject({ success: false, message: '删除文件失败：Bucket 名称格式不正确。' });
          expect(await bridge.call('s3_download_file', { key: 'k', config: profile }), bucket).toMatchObject(invalid);
          expect(await bridge.call('s3_head_object', { key: 'k', config: profile }), bucket).toMatchObject(invalid);
          expect(await bridge.call('s3_download_vault_file', { key: 'k', relativePath: 'x.enc', config: profile }), bucket).toMatchObject(invalid);
          expect(await bridge.call('s3_upload_vault_file', { key: 'k', relativePath: 'x.enc', config: profile }), bucket).toMatchObject(invalid);
          expect(await bridge.send('s3_upload', { file: { name: 'a.png', type: 'image/png', buffer: [1] }, config: profile })).toEqual({ ok: false, error: 'Invalid bucket name' });
        }
      }
    });
    expect(connections).toBe(0);
  });

  it('never lets a region carry another host into an address the host builds', async () => {
    const connections = await withListener(async (port) => {
      for (const provider of ['aws', 'qiniu', 'volcengine', 'custom']) {
        const result = await bridge.call<Envelope>('s3_discover_buckets', { config: config({ endpoint: '', region: `x@127.0.0.1:${port}/` }), provider });
        expect(result, provider).toMatchObject({ success: false, buckets: [] });
      }
    });
    expect(connections).toBe(0);
  });
});

describe('connection test', () => {
  it('confirms a reachable bucket by name', async () => {
    expectEnvelope(await bridge.call('s3_test_connection', { config: config({ bucket: 'zarel' }) }), {
      success: true,
      message: '连接成功，已确认可访问存储桶 "zarel"。',
    });
  });

  it('without a bucket checks the credentials with the service instead of claiming success', async () => {
    expectEnvelope(await bridge.call('s3_test_connection', { config: config({ bucket: null }) }), {
      success: true,
      message: '连接成功，配置有效。已用当前密钥列出 2 个 Bucket。',
    });
    expectEnvelope(await bridge.call('s3_test_connection', { config: config({ bucket: '', secretAccessKey: 'not-the-secret' }) }), {
      success: false,
      message: '连接测试失败：密钥校验没有通过。',
      ...RULE4,
    });
    expectEnvelope(await bridge.call('s3_test_connection', { config: config({ bucket: '', endpoint: closedPortEndpoint }) }), {
      success: false,
      message: '连接测试失败：无法连接到 Endpoint。',
      ...RULE7,
    });
  });

  it('learns why a HEAD of the bucket was refused, and says when the bucket does not exist', async () => {
    // A HEAD answer has no error document; a second request brings the service's code.
    expectEnvelope(await bridge.call('s3_test_connection', { config: config({ secretAccessKey: 'not-the-secret' }) }), {
      success: false,
      message: '连接测试失败：密钥校验没有通过。',
      ...RULE4,
    });
    expectEnvelope(await bridge.call('s3_test_connection', { config: config({ bucket: 'no-such-bucket' }) }), {
      success: false,
      message: '连接测试失败：找不到这个 Bucket。',
      ...RULE1,
    });
  });
});

describe('bucket discovery', () => {
  it('lists the buckets of a custom endpoint with the endpoint as typed', async () => {
    expectEnvelope(await bridge.call('s3_discover_buckets', { config: config({ region: 'auto', endpoint: `${s3.endpoint}/` }) }), {
      success: true,
      buckets: [
        { name: 'archive', endpoint: s3.endpoint },
        { name: 'zarel', endpoint: s3.endpoint },
      ],
      message: 'Bucket 列表已发现。',
    });
  });

  it('falls back to the provider region and its suggested endpoint', async () => {
    const found = await bridge.call<Envelope>('s3_discover_buckets', { config: config({ region: '' }), provider: ' Qiniu ' });
    expect(found.buckets).toEqual([
      { name: 'archive', region: 'cn-east-1', endpoint: 'https://s3-cn-east-1.qiniucs.com' },
      { name: 'zarel', region: 'cn-east-1', endpoint: 'https://s3-cn-east-1.qiniucs.com' },
    ]);
  });

  it('wants both keys before any request and diagnoses a refused listing', async () => {
    expectEnvelope(await bridge.call('s3_discover_buckets', { config: config({ secretAccessKey: '  ', endpoint: closedPortEndpoint }) }), {
      success: false,
      buckets: [],
      message: '发现 Bucket 失败：Access Key 不能为空。',
      hint: '请先填写 AccessKey ID 和 AccessKey Secret。',
      suspectFields: ['accessKeyId', 'secretAccessKey'],
    });
    expectEnvelope(await bridge.call('s3_discover_buckets', { config: config({ accessKeyId: 'NOSUCHKEY' }), provider: 'custom' }), {
      success: false,
      buckets: [],
      message: '发现 Bucket失败：Access Key ID 不正确。',
      ...RULE3,
    });
  });
});

describe('failure diagnosis', () => {
  type Case = { name: string; fault?: FaultProxy['fault']; cmd: string; args: () => Record<string, unknown>; expected: Envelope };
  const cases: Case[] = [
    {
      name: 'wrong secret while listing',
      cmd: 's3_list_files',
      args: () => ({ prefix: '', config: config({ secretAccessKey: 'not-the-secret' }) }),
      expected: { success: false, files: [], message: '列出远程 Vault失败：密钥校验没有通过。', ...RULE4 },
    },
    {
      name: 'wrong key id while listing',
      cmd: 's3_list_files',
      args: () => ({ prefix: '', config: config({ accessKeyId: 'NOSUCHKEY' }) }),
      expected: { success: false, files: [], message: '列出远程 Vault失败：Access Key ID 不正确。', ...RULE3 },
    },
    {
      name: 'refused listing',
      fault: { kind: 'status', status: 403, code: 'AccessDenied', message: 'Access Denied' },
      cmd: 's3_list_files',
      args: () => ({ prefix: '', config: config({ endpoint: proxy.endpoint }) }),
      expected: { success: false, files: [], ...RULE6A, suspectFields: ['accessKeyId', 'secretAccessKey', 'bucket'], errorCode: 'AccessDenied' },
    },
    {
      name: 'missing bucket while listing',
      cmd: 's3_list_files',
      args: () => ({ prefix: '', config: config({ bucket: 'no-such-bucket' }) }),
      expected: { success: false, files: [], message: '列出远程 Vault失败：找不到这个 Bucket。', ...RULE1, errorCode: 'NoSuchBucket' },
    },
    {
      name: 'a well-formed answer that is no listing',
      fault: { kind: 'status', status: 200, body: '<?xml version="1.0"?><Other><Contents><Key>k</Key></Contents></Other>' },
      cmd: 's3_list_files',
      args: () => ({ prefix: '', config: config({ endpoint: proxy.endpoint }) }),
      expected: { success: false, files: [], message: '列出远程 Vault失败：response error' },
    },
    {
      name: 'a transport word inside a header value',
      fault: { kind: 'status', status: 400, code: 'OperationAborted', message: 'Try again later.', headers: { 'x-backend': 'bottlsrv-timeout' } },
      cmd: 's3_delete_file',
      args: () => ({ key: 'k', config: config({ endpoint: proxy.endpoint }) }),
      expected: { success: false, message: '删除文件失败：Try again later.', hint: '服务器返回错误代码：OperationAborted', errorCode: 'OperationAborted' },
    },
    {
      name: 'closed port while deleting',
      cmd: 's3_delete_file',
      args: () => ({ key: 'k', config: config({ endpoint: closedPortEndpoint }) }),
      expected: { success: false, message: '删除文件失败：无法连接到 Endpoint。', ...RULE7 },
    },
    {
      name: '503 with an error document while deleting',
      fault: { kind: 'status', status: 503, code: 'SlowDown', message: ' Please reduce your request rate. ' },
      cmd: 's3_delete_file',
      args: () => ({ key: 'k', config: config({ endpoint: proxy.endpoint }) }),
      expected: { success: false, message: '删除文件失败：Please reduce your request rate.', hint: '服务器返回错误代码：SlowDown', errorCode: 'SlowDown' },
    },
    {
      name: 'bare 500 while listing',
      fault: { kind: 'status', status: 500 },
      cmd: 's3_list_files',
      args: () => ({ prefix: '', config: config({ endpoint: proxy.endpoint }) }),
      expected: { success: false, files: [], message: '列出远程 Vault失败' },
    },
    {
      name: 'dropped connection on the connection test',
      fault: { kind: 'drop' },
      cmd: 's3_test_connection',
      args: () => ({ config: config({ endpoint: proxy.endpoint }) }),
      expected: { success: false, message: '连接测试失败：无法连接到 Endpoint。', ...RULE7 },
    },
    {
      name: 'stalled service while listing',
      fault: { kind: 'stall' },
      cmd: 's3_list_files',
      args: () => ({ prefix: '', config: config({ endpoint: proxy.endpoint }) }),
      expected: { success: false, files: [], message: '列出远程 Vault失败：无法连接到 Endpoint。', ...RULE7 },
    },
  ];

  it.each(cases)('$name', async ({ fault, cmd, args, expected }) => {
    proxy.fault = fault ?? { kind: 'pass' };
    expectEnvelope(await bridge.call(cmd, args()), expected);
  });

  it('download and upload failures carry their fixed texts, and the status and code when an answer came', async () => {
    await bridge.call('s3_upload', { file: { name: 'b.bin', type: 'application/octet-stream', key: 'cut/b.bin', buffer: Array(4096).fill(7) }, config: config() });
    const viaProxy = config({ endpoint: '' });
    const cases: [FaultProxy['fault'], Envelope, string][] = [
      [{ kind: 'truncate' }, { message: 'Failed to read downloaded object body' }, 'response error'],
      [
        { kind: 'status', status: 503, code: 'SlowDown', message: 'Please reduce your request rate.' },
        { message: 'Failed to download object', status: 503, errorCode: 'SlowDown' },
        'service error (HTTP 503 SlowDown)',
      ],
      [{ kind: 'status', status: 500 }, { message: 'Failed to download object', status: 500 }, 'service error (HTTP 500)'],
      [{ kind: 'drop' }, { message: 'Failed to download object' }, 'dispatch failure'],
      [{ kind: 'stall' }, { message: 'Failed to download object' }, 'request has timed out'],
    ];
    for (const [fault, download, uploadError] of cases) {
      proxy.fault = fault;
      viaProxy.endpoint = proxy.endpoint;
      expectEnvelope(await bridge.call('s3_download_file', { key: 'cut/b.bin', config: viaProxy }), { success: false, base64: '', ...download });
      const upload = await bridge.send('s3_upload', { file: { name: 'u.bin', type: 'application/octet-stream', key: 'cut/u.bin', buffer: [1] }, config: viaProxy });
      expect(upload, fault.kind).toEqual({ ok: false, error: uploadError });
    }
    proxy.fault = { kind: 'pass' };
  }, 60_000);
});

describe('empty keys', () => {
  it('are refused: deleting one never reaches the bucket, downloading one never lists it', async () => {
    await bridge.call('s3_upload', { file: { name: 'k.txt', type: 'text/plain', key: 'kept/k.txt', buffer: 'aw==' }, config: config() });
    expectEnvelope(await bridge.call('s3_delete_file', { key: '', config: config() }), { success: false, message: 'Object key is required' });
    expectEnvelope(await bridge.call('s3_download_file', { key: '', config: config() }), { success: false, base64: '', message: 'Object key is required' });
    expectEnvelope(await bridge.call('s3_head_object', { key: '', config: config() }), { success: false, message: 'Object key is required' });
    expect((await independent.get('kept/k.txt')).body.toString()).toBe('k');
  });
});

describe('secrets', () => {
  it('never appear in any reply, diagnosis or log line of the whole suite', () => {
    const everything = [...bridge.output, bridge.stderr].join('\n');
    expect(bridge.output.length).toBeGreaterThan(1000);
    for (const secret of [SECRET_ACCESS_KEY, 'not-the-secret', 'Signature=', 'AWS4-HMAC-SHA256', 'authorization']) {
      expect(everything.toLowerCase()).not.toContain(secret.toLowerCase());
    }
  });
});
