// Flushes under network faults: requests dropped, refused with 500 and 503,
// left hanging. The host retries a few times within a deadline; a fault that
// outlasts that fails the flush, which is tried again. Afterwards both
// devices agree and every edit is there, and nothing was published without
// the remote manifest having been read first.
import { describe, expect, it } from 'vitest';
import type { Fault, FaultProxy, SeenRequest } from '../s3/faultProxy';
import { converge, isKind, kindOf, useSyncServer } from './syncFixture';

const startPair = useSyncServer();

const BASE = 'one\ntwo\nthree\nfour\nfive\n';
/** More failures in a row than the host's retries absorb. */
const OUTLASTING = 6;

function times(fault: Fault, count: number): Fault[] {
  return Array.from({ length: count }, () => fault);
}

/** The requests the proxy saw since `from`, by kind. */
function kindsSince(proxy: FaultProxy, from: number): string[] {
  return proxy.seen.slice(from).map((request: SeenRequest) => `${request.method} ${kindOf(request)}`);
}

async function sharedDocument(pair: Awaited<ReturnType<typeof startPair>>) {
  await pair.a.write('doc', BASE);
  await pair.a.flush();
  await pair.b.syncNow();
  await pair.a.write('doc', BASE.replace('one', 'ONE'));
  await pair.b.write('doc', BASE.replace('five', 'FIVE'));
}

const MERGED = 'ONE\ntwo\nthree\nfour\nFIVE\n';

describe('faults while flushing', () => {
  it.each<[string, Parameters<typeof isKind>[0], Fault]>([
    ['dropped connections during the document upload', 'document upload', { kind: 'drop' }],
    ['dropped connections between the document and the manifest upload', 'manifest upload', { kind: 'drop' }],
    ['a burst of 503 on the manifest download', 'manifest download', { kind: 'status', status: 503, code: 'SlowDown' }],
    ['a burst of 500 on the revision copy upload', 'revision copy upload', { kind: 'status', status: 500, code: 'InternalError' }],
    ['stalled document uploads', 'document upload', { kind: 'stall' }],
  ])('%s: the flush fails, a later one publishes, both devices converge', async (_name, kind, fault) => {
    const pair = await startPair();
    const { a, b, proxyA } = pair;
    await sharedDocument(pair);
    const before = proxyA.seen.length;
    proxyA.inject(isKind(kind), times(fault, OUTLASTING));
    await expect(a.flush()).rejects.toThrow();
    // No retry of A's while the bucket is looked at.
    await a.setSyncEnabled(false);

    const attempted = kindsSince(proxyA, before);
    if (kind === 'manifest download') {
      // Without the remote manifest nothing was uploaded at all.
      expect(attempted.filter((request) => request.startsWith('PUT'))).toEqual([]);
    }
    // The remote manifest never names a revision whose file did not reach the bucket.
    const local = (await a.snapshot()).docs.doc!;
    const published = await a.call('remoteEntry', { id: 'doc' });
    expect(published?.revisionId).not.toBe(local.revisionId);

    // B keeps working meanwhile, then A's next attempt goes through.
    await b.flush();
    await a.setSyncEnabled(true);
    await converge(a, b);
    expect(await a.read('doc')).toBe(MERGED);
    expect(await b.read('doc')).toBe(MERGED);
  });

  // Neither is retried by the host: one answer fails the flush.
  it.each<[string, Fault]>([
    ['refused with 403', { kind: 'status', status: 403, code: 'AccessDenied' }],
    ['answered with bytes that are no manifest', { kind: 'status', status: 200, body: 'not a sealed manifest' }],
  ])('a remote manifest %s stops the flush before anything is uploaded', async (_name, fault) => {
    const pair = await startPair();
    const { a, b, proxyA } = pair;
    await sharedDocument(pair);
    const before = proxyA.seen.length;
    proxyA.inject(isKind('manifest download'), [fault]);
    await expect(a.flush()).rejects.toThrow();
    await a.setSyncEnabled(false);
    expect(kindsSince(proxyA, before).filter((request) => request.startsWith('PUT'))).toEqual([]);
    await a.setSyncEnabled(true);
    await converge(a, b);
    expect(await a.read('doc')).toBe(MERGED);
  });

  it('a service that refuses the conditional manifest upload (412) makes the flush read the remote again', async () => {
    const pair = await startPair();
    const { a, b, proxyA } = pair;
    await sharedDocument(pair);
    await b.flush();
    const before = proxyA.seen.length;
    proxyA.inject(isKind('manifest upload'), [{ kind: 'status', status: 412, code: 'PreconditionFailed' }]);
    await a.flush();
    const sent = proxyA.seen.slice(before);
    expect(sent.filter(isKind('manifest upload'))[0]!.headers['if-match']).toBeDefined();
    expect(sent.filter(isKind('manifest upload')).length).toBeGreaterThan(1);
    await converge(a, b);
    expect(await a.read('doc')).toBe(MERGED);
  });

  it('a service that does not know conditional uploads (501) gets them without conditions', async () => {
    const pair = await startPair();
    const { a, b, proxyA } = pair;
    await sharedDocument(pair);
    const before = proxyA.seen.length;
    proxyA.inject(isKind('manifest upload'), [{ kind: 'status', status: 501, code: 'NotImplemented' }]);
    await a.flush();
    const uploads = proxyA.seen.slice(before).filter(isKind('manifest upload'));
    expect(uploads.map((request) => request.headers['if-match'] !== undefined)).toEqual([true, false]);
    await converge(a, b);
    expect(await b.read('doc')).toBe(MERGED);
  });

  it('a single dropped connection is retried by the host and the flush succeeds', async () => {
    const pair = await startPair();
    const { a, b, proxyA } = pair;
    await sharedDocument(pair);
    proxyA.inject(isKind('document upload'), [{ kind: 'drop' }]);
    proxyA.inject(isKind('manifest download'), [{ kind: 'status', status: 503, code: 'SlowDown' }]);
    await a.flush();
    await converge(a, b);
    expect(await b.read('doc')).toBe(MERGED);
  });

  it('a failed flush is tried again on its own after its back-off', async () => {
    const pair = await startPair();
    const { a, b, proxyA } = pair;
    await sharedDocument(pair);
    proxyA.inject(isKind('manifest upload'), times({ kind: 'status', status: 500, code: 'InternalError' }, OUTLASTING));
    await expect(a.flush()).rejects.toThrow();
    const uploads = () => proxyA.seen.filter(isKind('manifest upload')).length;
    const failed = uploads();
    // The first retry waits a second; give it a few.
    for (let waited = 0; waited < 50 && uploads() === failed; waited += 1) await new Promise((r) => setTimeout(r, 100));
    expect(uploads()).toBeGreaterThan(failed);
    await converge(a, b);
    expect(await a.read('doc')).toBe(MERGED);
  });
});

describe('the log of failed syncs', () => {
  it('notes a failed flush, counts it when it fails so again, and keeps it across a restart', async () => {
    const pair = await startPair();
    const { a, b, proxyA } = pair;
    await sharedDocument(pair);
    proxyA.fault = { kind: 'status', status: 500, code: 'InternalError' };
    await expect(a.flush()).rejects.toThrow();
    const [first] = (await a.snapshot()).errors;
    expect(first?.message).toMatch(/InternalError|500/);
    await expect(a.flush()).rejects.toThrow();
    const [again, ...older] = (await a.snapshot()).errors;
    expect(again).toMatchObject({ message: first!.message });
    expect(again!.count).toBeGreaterThanOrEqual(2);
    expect(older.filter((entry) => entry.message === first!.message)).toEqual([]);
    proxyA.fault = { kind: 'pass' };
    await a.call('crash', {});
    await a.call('restart', {});
    expect((await a.snapshot()).errors[0]).toMatchObject({ message: first!.message });
    await converge(a, b);
    expect(await b.read('doc')).toBe(MERGED);
  });
});
