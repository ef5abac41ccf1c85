// The URL check against real loopback servers: one that answers, one that
// never does, and a port where nobody listens.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { checkedAddress, checkUrl, s3CheckConfig } from './connectivity';

function listen(server: Server): Promise<string> {
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () => resolve(`http://127.0.0.1:${(server.address() as AddressInfo).port}`)),
  );
}

describe('URL check', () => {
  const answering = createServer((request, response) => {
    response.setHeader('x-method', request.method ?? '');
    response.end();
  });
  const silent = createServer(() => {});
  let answeringUrl = '';
  let silentUrl = '';
  let closedUrl = '';

  beforeAll(async () => {
    answeringUrl = await listen(answering);
    silentUrl = await listen(silent);
    const probe = createServer();
    closedUrl = await listen(probe);
    await new Promise((resolve) => probe.close(resolve));
  });
  afterAll(() => {
    answering.close();
    silent.closeAllConnections();
    silent.close();
  });

  it.each([
    [{ endpoint: ' ', url: 'example.com/health', loginUrl: 'https://login.example.com' }, 'https://example.com/health'],
    [{ fields: { consoleUrl: 'HTTP://console.example.com' } }, 'HTTP://console.example.com'],
    [{ fields: { loginUrl: 'https://a.example.com' }, url: 'https://b.example.com' }, 'https://b.example.com'],
    [{ note: 'https://not-an-address.example.com' }, null],
  ])('tries %j at %s', (item, address) => {
    expect(checkedAddress(item)).toBe(address);
  });

  it('succeeds when the server answers', async () => {
    expect(await checkUrl({ url: answeringUrl })).toEqual({ ok: true, messageKey: 'succeeded' });
  });

  it('says it timed out when the server never answers', async () => {
    expect(await checkUrl({ url: silentUrl }, fetch, 200)).toEqual({ ok: false, messageKey: 'timedOut' });
  });

  it('gives the failure message when nobody listens, and a fixed text without an address', async () => {
    const outcome = await checkUrl({ url: closedUrl });
    expect(outcome.ok).toBe(false);
    expect(outcome.message).toBeTruthy();
    expect(await checkUrl({})).toEqual({ ok: false, messageKey: 'noTestableUrl' });
  });
});

describe('S3 check settings', () => {
  const place = { endpoint: 'https://s3.example.com', region: 'eu-west-1', bucket: 'media' };

  it.each([
    ['AWS keys', { metadata: { accessKeyId: 'AK', secretAccessKey: 'SK' } }, ['AK', 'SK']],
    ['Tencent keys', { metadata: { secretId: 'ID', secretKey: 'KEY' } }, ['ID', 'KEY']],
    ['Aliyun keys', { metadata: { accessKeyId: 'AK', accessKeySecret: 'SEC' } }, ['AK', 'SEC']],
    ['the item own key fields of an unlisted provider', { accessKeyId: 'OWN', accessKeySecret: 'OWNSEC' }, ['OWN', 'OWNSEC']],
  ])('takes %s', (_case, keys, [id, secret]) => {
    expect(s3CheckConfig({ fields: { ...place, ...keys } })).toEqual({
      ...place,
      accessKeyId: id,
      secretAccessKey: secret,
      enabled: true,
      syncEnabled: false,
    });
  });

  it('is incomplete without any one of the five', () => {
    expect(s3CheckConfig({ fields: { ...place, region: '', metadata: { accessKeyId: 'AK', secretAccessKey: 'SK' } } })).toBeNull();
    expect(s3CheckConfig({ fields: { ...place, metadata: { accessKeyId: 'AK' } } })).toBeNull();
  });
});
