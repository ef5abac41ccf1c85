import { afterAll, beforeAll, expect, it } from 'vitest';
import { type FaultProxy, startFaultProxy } from '../s3/faultProxy';
import { type S3Server, startS3Server } from '../s3/s3Server';
import { BUCKET, type Device, startTwoDevices } from './devices';

let s3: S3Server;
let proxyA: FaultProxy;
let proxyB: FaultProxy;
let a: Device;
let b: Device;

beforeAll(async () => {
  s3 = await startS3Server([BUCKET]);
  proxyA = await startFaultProxy(s3.port);
  proxyB = await startFaultProxy(s3.port);
  [a, b] = await startTwoDevices(proxyA.endpoint, proxyB.endpoint);
});

afterAll(async () => {
  await Promise.all([a?.stop(), b?.stop()]);
  await proxyA?.stop();
  await proxyB?.stop();
  await s3?.stop();
});

it('a document written on one device reads the same on the other', async () => {
  await a.write('doc1', 'line one\nline two\n');
  await a.flush();
  await b.syncNow();
  expect(await b.read('doc1')).toBe('line one\nline two\n');
});
