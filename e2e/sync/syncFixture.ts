// One s3rver per test file; per test, two fresh devices on a new vault, each
// behind its own fault proxy, so a failing test leaves nothing behind for
// the next one.
import { afterAll, afterEach, beforeAll } from 'vitest';
import { type FaultProxy, type ProxiedRequest, startFaultProxy } from '../s3/faultProxy';
import { type S3Server, startS3Server } from '../s3/s3Server';
import { BUCKET, type Device, startTwoDevices } from './devices';
import type { DeviceSnapshot } from './deviceProtocol';

export interface Pair {
  a: Device;
  b: Device;
  proxyA: FaultProxy;
  proxyB: FaultProxy;
}

export function useSyncServer(): () => Promise<Pair> {
  let s3: S3Server;
  const started: Pair[] = [];

  beforeAll(async () => {
    s3 = await startS3Server([BUCKET]);
  });

  afterEach(async () => {
    const pairs = started.splice(0);
    for (const { a, b, proxyA, proxyB } of pairs) {
      await Promise.all([a.stop(), b.stop()]);
      await Promise.all([proxyA.stop(), proxyB.stop()]);
    }
  });

  afterAll(async () => {
    await s3?.stop();
  });

  return async () => {
    const [proxyA, proxyB] = await Promise.all([startFaultProxy(s3.port), startFaultProxy(s3.port)]);
    const [a, b] = await startTwoDevices(proxyA.endpoint, proxyB.endpoint);
    const pair = { a, b, proxyA, proxyB };
    started.push(pair);
    return pair;
  };
}

/** The object key of a request, decoded ("" for bucket-level requests such as listings). */
export function keyOf(request: ProxiedRequest): string {
  const path = decodeURIComponent(request.url.split('?')[0] ?? '');
  const slash = path.indexOf('/', 1);
  return slash === -1 ? '' : path.slice(slash + 1);
}

export type RequestKind = 'manifest download' | 'manifest upload' | 'revision copy upload' | 'document upload' | 'other';

export function kindOf(request: ProxiedRequest): RequestKind {
  const key = keyOf(request);
  if (key.endsWith('/manifest.enc')) return request.method === 'PUT' ? 'manifest upload' : 'manifest download';
  if (request.method === 'PUT' && key.includes('/versions/docs/')) return 'revision copy upload';
  if (request.method === 'PUT' && /\/(docs|trash)\/d_[^/]+\.enc$/.test(key)) return 'document upload';
  return 'other';
}

export const isKind = (kind: RequestKind) => (request: ProxiedRequest) => kindOf(request) === kind;

/** Syncs both devices until neither has anything left to send and both show the same documents. */
export async function converge(a: Device, b: Device): Promise<void> {
  const revisions = (snapshot: DeviceSnapshot) =>
    JSON.stringify(Object.entries(snapshot.docs).map(([id, entry]) => [id, entry.revisionId]).sort());
  let last: DeviceSnapshot[] = [];
  for (let round = 0; round < 4; round += 1) {
    await a.syncNow();
    await b.syncNow();
    await a.syncNow();
    last = await Promise.all([a.snapshot(), b.snapshot()]);
    if (revisions(last[0]!) === revisions(last[1]!)) return;
  }
  const summary = last.map((snapshot) => ({ docs: snapshot.docs, conflicts: snapshot.conflicts, status: snapshot.status }));
  throw new Error(`devices did not converge: ${JSON.stringify(summary, null, 1)}\n${a.log}\n${b.log}`);
}
