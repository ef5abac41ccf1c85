// Publishing an image at a public address, against s3rver on loopback: the
// page's own upload (browser mode) with its key layout, address rules and
// retries through the fault proxy, and the host's upload through zarel-bridge.
import { AwsClient } from 'aws4fetch';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startBridge, type BridgeProcess } from '../../web/runtime/testing/bridgeProcess';
import { uploadFromBrowser, uploadPublicFile, UploadError, type PublicFile } from '../../web/editor/images/publicUpload';
import { defaultS3Profile, type S3Profile } from '../../web/sync/s3Profile';
import { type FaultProxy, startFaultProxy } from './faultProxy';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, type S3Server, startS3Server } from './s3Server';

const BUCKET = 'zarel-images';
const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, ...new TextEncoder().encode('public image bytes')]);
const photo: PublicFile = { bytes: PNG, name: 'photo', type: 'image/png' };
const noWait = { sleep: async () => {} };

let s3: S3Server;
let proxy: FaultProxy;
let signer: AwsClient;

/** An object of the bucket as a second client reads it. */
async function readObject(key: string): Promise<{ status: number; body: Uint8Array; contentType: string | null }> {
  const response = await signer.fetch(`${s3.endpoint}/${BUCKET}/${key}`);
  return { status: response.status, body: new Uint8Array(await response.arrayBuffer()), contentType: response.headers.get('content-type') };
}

function profile(overrides: Partial<S3Profile> = {}): S3Profile {
  return {
    ...defaultS3Profile(),
    endpoint: s3.endpoint,
    region: 'us-east-1',
    bucket: BUCKET,
    accessKeyId: ACCESS_KEY_ID,
    secretAccessKey: SECRET_ACCESS_KEY,
    enabled: true,
    ...overrides,
  };
}

const keyOf = (url: string, base: string) => url.slice(base.length + 1);
const puts = () => proxy.seen.filter((request) => request.method === 'PUT').length;

beforeAll(async () => {
  s3 = await startS3Server([BUCKET]);
  proxy = await startFaultProxy(s3.port);
  signer = new AwsClient({ accessKeyId: ACCESS_KEY_ID, secretAccessKey: SECRET_ACCESS_KEY, service: 's3', region: 'us-east-1' });
});

afterAll(async () => {
  await proxy?.stop();
  await s3?.stop();
});

beforeEach(() => {
  proxy.fault = { kind: 'pass' };
  proxy.seen.length = 0;
});

describe('the page’s own upload', () => {
  it('stores a file without an extension under uploads/<date>/<id>.png and answers the endpoint’s address of it', async () => {
    const url = await uploadFromBrowser(profile(), photo);
    const now = new Date();
    const date = `${now.getFullYear()}/${String(now.getMonth() + 1).padStart(2, '0')}/${String(now.getDate()).padStart(2, '0')}`;
    const key = keyOf(url, `${s3.endpoint}/${BUCKET}`);
    expect(key).toMatch(new RegExp(`^uploads/${date}/[a-z0-9]{8}\\.png$`));
    const stored = await readObject(key);
    expect(stored.status).toBe(200);
    expect(stored.body).toEqual(PNG);
    expect(stored.contentType).toBe('image/png');
  });

  it('keys under the upload path and answers the public address when one is set', async () => {
    const url = await uploadFromBrowser(profile({ uploadPath: '/shots/', publicUrl: 'https://cdn.example.com/' }), { ...photo, name: 'screen.JPG' });
    expect(url).toMatch(/^https:\/\/cdn\.example\.com\/shots\/\d{4}\/\d\d\/\d\d\/[a-z0-9]{8}\.jpg$/);
    expect((await readObject(keyOf(url, 'https://cdn.example.com'))).status).toBe(200);
  });

  it('tries three times over failing answers and gives up at once on a refusal or a stalled read', async () => {
    const through = profile({ endpoint: proxy.endpoint });
    proxy.script([{ kind: 'status', status: 503 }, { kind: 'status', status: 503 }]);
    await expect(uploadFromBrowser(through, photo, noWait)).resolves.toContain(`${proxy.endpoint}/${BUCKET}/uploads/`);
    expect(puts()).toBe(3);

    proxy.seen.length = 0;
    proxy.script([{ kind: 'status', status: 500 }, { kind: 'reset' }, { kind: 'status', status: 503 }]);
    await expect(uploadFromBrowser(through, photo, noWait)).rejects.toThrow('HTTP status 503');
    expect(puts()).toBe(3);

    proxy.seen.length = 0;
    proxy.script([{ kind: 'status', status: 403, code: 'AccessDenied' }]);
    await expect(uploadFromBrowser(through, photo, noWait)).rejects.toBeInstanceOf(UploadError);
    expect(puts()).toBe(1);

    proxy.seen.length = 0;
    proxy.script([{ kind: 'stall' }]);
    await expect(uploadFromBrowser(through, photo, { ...noWait, timeoutMs: 300 })).rejects.toThrow('Upload timed out');
    expect(puts()).toBe(1);
  });

  it('refuses a profile that cannot upload before sending anything', async () => {
    for (const [change, message] of [
      [{ enabled: false }, 'S3 storage is not enabled'],
      [{ bucket: ' ' }, 'Missing S3 bucket'],
      [{ endpoint: '' }, 'Missing S3 endpoint'],
      [{ secretAccessKey: '' }, 'Missing S3 credentials'],
    ] as const) {
      await expect(uploadFromBrowser(profile({ ...change, endpoint: 'endpoint' in change ? change.endpoint : proxy.endpoint }), photo)).rejects.toThrow(message);
    }
    expect(puts()).toBe(0);
  });
});

describe('the host’s upload', () => {
  let bridge: BridgeProcess;

  beforeAll(async () => {
    bridge = await startBridge();
    bridge.install();
  });

  afterAll(async () => {
    bridge?.uninstall();
    await bridge?.stop();
  });

  it('stores the image in the bucket and answers its address', async () => {
    const url = await uploadPublicFile(profile(), { ...photo, name: 'photo.png' });
    const key = keyOf(url, `${s3.endpoint}/${BUCKET}`);
    expect(key).toMatch(/^uploads\/\d{4}\/\d\d\/\d\d\/[a-z0-9]{8}\.png$/);
    const stored = await readObject(key);
    expect(stored.body).toEqual(PNG);
    expect(stored.contentType).toBe('image/png');
  });
});
