import { describe, expect, it } from 'vitest';
import { backoffMs, publicObjectUrl, uploadObjectKey } from './publicUpload';

describe('public image addresses', () => {
  const key = 'uploads/2027/01/04/abcd1234.png';

  it.each([
    [{ publicUrl: 'https://cdn.example.com//', endpoint: 'https://s3.amazonaws.com', bucket: 'b' }, `https://cdn.example.com/${key}`],
    [{ publicUrl: '', endpoint: 'https://oss-cn-hangzhou.aliyuncs.com', bucket: 'pics' }, `https://pics.oss-cn-hangzhou.aliyuncs.com/${key}`],
    [{ publicUrl: '', endpoint: 'pics.s3.oss-cn-hangzhou.aliyuncs.com', bucket: 'pics' }, `https://pics.oss-cn-hangzhou.aliyuncs.com/${key}`],
    [{ publicUrl: '', endpoint: 'http://127.0.0.1:9000/', bucket: 'pics' }, `http://127.0.0.1:9000/pics/${key}`],
    [{ publicUrl: '', endpoint: 'http://localhost:9000', bucket: 'pics' }, `http://localhost:9000/pics/${key}`],
    [{ publicUrl: '', endpoint: 'https://s3.eu-west-1.amazonaws.com', bucket: 'pics' }, `https://pics.s3.eu-west-1.amazonaws.com/${key}`],
  ])('for %j is %s', (profile, url) => expect(publicObjectUrl(profile, key)).toBe(url));

  it('keys by upload path, local date, id and a plain extension', () => {
    const day = new Date(2027, 0, 4, 23, 30);
    expect(uploadObjectKey('', 'a.PNG', day, 'abcd1234')).toBe('uploads/2027/01/04/abcd1234.png');
    expect(uploadObjectKey(' //team/shots// ', 'photo', day, 'abcd1234')).toBe('team/shots/2027/01/04/abcd1234.png');
    expect(uploadObjectKey('x', 'evil.p/h p', day, 'abcd1234')).toBe('x/2027/01/04/abcd1234.png');
  });

  it('waits 1 s, then 2 s, at most 8 s, give or take a fifth', () => {
    expect([1, 2, 3, 4, 6].map((attempt) => backoffMs(attempt, () => 0.5))).toEqual([1000, 2000, 4000, 8000, 8000]);
    expect(backoffMs(1, () => 0)).toBe(800);
    expect(backoffMs(1, () => 1)).toBe(1200);
  });
});
