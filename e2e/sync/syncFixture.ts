// One s3rver and two device processes per test file; per test, a new vault
// on both (fresh bridges and folders), each device behind a fresh fault
// proxy. After a failed test the device processes are started anew, so a
// failure leaves nothing behind for the next test.
import { afterAll, afterEach, beforeAll, describe } from 'vitest';
import { type FaultProxy, type SeenRequest, startFaultProxy } from '../s3/faultProxy';
import { type S3Server, startS3Server } from '../s3/s3Server';
import type { DeviceSnapshot } from './deviceProtocol';
import { BUCKET, Device, openSharedVault } from './devices';

export interface Pair {
  a: Device;
  b: Device;
  proxyA: FaultProxy;
  proxyB: FaultProxy;
  /** What a third device would need to join or restore the vault. */
  vault: { masterKeyHex: string; vaultId: string };
}

export interface ServerMode {
  name: string;
  conditionalWrites: boolean;
}

/** A service that honours the conditions of an upload (as S3 does), and one that ignores them (as s3rver and some providers do). */
export const SERVER_MODES: readonly ServerMode[] = [
  { name: 'a service that honours conditional uploads', conditionalWrites: true },
  { name: 'a service that ignores conditional uploads', conditionalWrites: false },
];

/** The tests of `body` once against each server mode, each mode with a server and devices of its own. */
export function inEachServerMode(body: (startPair: () => Promise<Pair>, mode: ServerMode) => void): void {
  for (const mode of SERVER_MODES) {
    describe(mode.name, () => body(useSyncServer(mode), mode));
  }
}

export function useSyncServer(mode: Pick<ServerMode, 'conditionalWrites'> = { conditionalWrites: false }): () => Promise<Pair> {
  let s3: S3Server;
  let devices: [Device, Device] | null = null;
  let proxies: FaultProxy[] = [];

  const startDevices = async () => {
    devices = await Promise.all([Device.start('device A'), Device.start('device B')]);
  };

  beforeAll(async () => {
    s3 = await startS3Server([BUCKET], { conditionalWrites: mode.conditionalWrites });
    await startDevices();
  });

  afterEach(async (context) => {
    const failed = context.task.result?.state === 'fail';
    if (devices) {
      if (failed) {
        await Promise.all(devices.map((device) => device.stop()));
        devices = null;
      } else {
        await Promise.all(devices.map((device) => device.call('close', {})));
      }
    }
    await Promise.all(proxies.map((proxy) => proxy.stop()));
    proxies = [];
    if (!devices) await startDevices();
  });

  afterAll(async () => {
    await Promise.all((devices ?? []).map((device) => device.stop()));
    await s3?.stop();
  });

  return async () => {
    const [proxyA, proxyB] = await Promise.all([startFaultProxy(s3.port), startFaultProxy(s3.port)]);
    proxies.push(proxyA, proxyB);
    const [a, b] = devices!;
    const { masterKeyHex, configText } = await openSharedVault(a, b, proxyA.endpoint, proxyB.endpoint);
    const { vaultId } = JSON.parse(configText) as { vaultId: string };
    return { a, b, proxyA, proxyB, vault: { masterKeyHex, vaultId } };
  };
}

/** The object key of a request, decoded ("" for bucket-level requests such as listings). */
export function keyOf(request: SeenRequest): string {
  const path = decodeURIComponent(request.url.split('?')[0] ?? '');
  const slash = path.indexOf('/', 1);
  return slash === -1 ? '' : path.slice(slash + 1);
}

export type RequestKind = 'manifest download' | 'manifest upload' | 'revision copy upload' | 'document upload' | 'other';

export function kindOf(request: SeenRequest): RequestKind {
  const key = keyOf(request);
  if (key.endsWith('/manifest.enc')) return request.method === 'PUT' ? 'manifest upload' : 'manifest download';
  if (request.method === 'PUT' && key.includes('/versions/docs/')) return 'revision copy upload';
  if (request.method === 'PUT' && /\/(docs|trash)\/d_[^/]+\.enc$/.test(key)) return 'document upload';
  return 'other';
}

export const isKind = (kind: RequestKind) => (request: SeenRequest) => kindOf(request) === kind;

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
