// The loopback server behaves like S3 when clients race on one key: a read
// gets one whole object, old or new, under that object's own ETag. Sync's
// race tests stand on this.
import { createHash } from 'node:crypto';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { IndependentS3 } from './independentS3';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, type S3Server, startS3Server } from './s3Server';

const BUCKET = 'zarel-race';
const KEY = 'vaults/v/manifest.enc';
const WRITES_PER_WRITER = 40;

let s3: S3Server;
let client: IndependentS3;

beforeAll(async () => {
  s3 = await startS3Server([BUCKET]);
  client = new IndependentS3(s3.endpoint, BUCKET, ACCESS_KEY_ID, SECRET_ACCESS_KEY);
});

afterAll(async () => {
  await s3?.stop();
});

const etagOf = (body: Buffer) => JSON.stringify(createHash('md5').update(body).digest('hex'));

it('a read racing two writers of one key gets a whole object under its own ETag', async () => {
  // Bodies of different lengths and bytes: a torn read cannot pass for one of them.
  const bodies = ['a', 'b', 'c', 'd'].map((fill, i) => Buffer.alloc(20_000 + i * 7_000, fill));
  expect((await client.put(KEY, bodies[0]!)).status).toBe(200);

  let writing = 2;
  const writer = async (offset: number) => {
    for (let i = 0; i < WRITES_PER_WRITER; i += 1) {
      expect((await client.put(KEY, bodies[(i + offset) % bodies.length]!)).status).toBe(200);
    }
    writing -= 1;
  };
  const seen: { status: number; whole: boolean; etagMatches: boolean }[] = [];
  const reader = async () => {
    while (writing > 0) {
      const read = await client.get(KEY);
      seen.push({
        status: read.status,
        whole: bodies.some((body) => body.equals(read.body)),
        etagMatches: read.etag === etagOf(read.body),
      });
    }
  };
  await Promise.all([writer(1), writer(2), reader(), reader()]);

  expect(seen.length).toBeGreaterThan(0);
  expect(seen.filter((read) => read.status !== 200 || !read.whole || !read.etagMatches)).toEqual([]);
  const last = await client.get(KEY);
  expect(last.etag).toBe(etagOf(last.body));
});
