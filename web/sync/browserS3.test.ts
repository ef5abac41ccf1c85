// The page's own HeadBucket, signed with aws4fetch, against s3rver on loopback.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { bucketUrl, headBucketFromBrowser } from './browserS3';
import { defaultS3Profile, type S3Profile } from './s3Profile';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, startS3Server, type S3Server } from '../../e2e/s3/s3Server';

function profile(overrides: Partial<S3Profile>): S3Profile {
  return { ...defaultS3Profile(), ...overrides };
}

describe('bucket addressing', () => {
  it.each([
    [{ endpoint: 'notes.oss-cn-hangzhou.aliyuncs.com', bucket: ' notes ' }, 'https://notes.oss-cn-hangzhou.aliyuncs.com'],
    [{ endpoint: 'http://127.0.0.1:9000/', bucket: 'notes' }, 'http://127.0.0.1:9000/notes'],
    [{ endpoint: 'https://minio.example.com/base', bucket: 'my.notes-1' }, 'https://minio.example.com/base/my.notes-1'],
  ])('%j is reached at %s', (fields, url) => {
    expect(bucketUrl(profile(fields))).toBe(url);
  });

  it.each(['x@127.0.0.1:9000#', '127.0.0.1:9000/x', 'a b', 'Notes'])('refuses the bucket %j before building an address', (bucket) => {
    expect(() => bucketUrl(profile({ endpoint: 'https://oss-cn-hangzhou.aliyuncs.com', bucket }))).toThrow('Invalid bucket name');
  });
});

describe('HeadBucket from the page', () => {
  let s3: S3Server;

  beforeAll(async () => {
    s3 = await startS3Server(['browser-notes']);
  }, 30_000);

  afterAll(async () => {
    await s3?.stop();
  });

  const reachable = () =>
    profile({
      endpoint: `${s3.endpoint}/`,
      region: ' us-east-1 ',
      bucket: 'browser-notes',
      accessKeyId: ` ${ACCESS_KEY_ID}`,
      secretAccessKey: `${SECRET_ACCESS_KEY}\n`,
    });

  it('succeeds for a bucket the key pair may reach, with blanks around the pasted keys', async () => {
    await expect(headBucketFromBrowser(reachable())).resolves.toBeUndefined();
  });

  it.each([
    ['a wrong secret', { secretAccessKey: 'wrong-secret/Pq1+Rs2' }, 403],
    ['a missing bucket', { bucket: 'absent' }, 404],
  ])('fails on %s with the status alone', async (_, overrides, status) => {
    const error = await headBucketFromBrowser({ ...reachable(), ...overrides }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toBe(`HeadBucket failed with HTTP status ${status}`);
  });
});
