// Prints remote sync figures on loopback (s3rver, a counting proxy in front
// of each device) for vaults of 10, 100 and 1,000 documents of 4 KB: the
// first full upload, a flush of one edit, a pull with nothing new, a full
// download, and a restore into a fresh folder; and, for 1,000 documents,
// the time and traffic until two devices that each made 100 tree changes
// (new folders, renames, moves) show the same tree again. Each figure is the median of several runs; requests and
// bytes are those the proxy saw (bodies only), plus the bytes that crossed
// between the page code and its host.
import { startFaultProxy, type FaultProxy } from '../e2e/s3/faultProxy';
import { startS3Server } from '../e2e/s3/s3Server';
import { parseVaultConfig } from '../web/vault/layout/vaultConfig';
import { BUCKET, Device, deviceProfile } from '../e2e/sync/devices';
import { median, printRow } from './stats';

const SIZES = (process.env.BENCH_SIZES ?? '10,100,1000').split(',').map(Number);
const UPLOAD_RUNS = 3;
const FLUSH_RUNS = 7;
const PULL_RUNS = 7;
const DOWNLOAD_RUNS = 3;
const RESTORE_RUNS = 3;
const DOC_BYTES = 4096;

const LABEL_WIDTH = 78;

function report(label: string, value: string): void {
  printRow(label, value, LABEL_WIDTH);
}

interface Measure {
  ms: number;
  requests: number;
  bytesUp: number;
  bytesDown: number;
  /** Bytes across the bridge of the device's open vault; null where none was open (a restore runs its own). */
  page: number | null;
}

/** Runs `work` and gives its time and the traffic it caused at the proxy and, with a vault open, across its bridge. */
async function measure(proxy: FaultProxy, device: Device, work: () => Promise<unknown>, withVault = true): Promise<Measure> {
  const before = { ...proxy.traffic };
  const pageBefore = withVault ? await device.call('bridgeTraffic', {}) : null;
  const start = performance.now();
  await work();
  const ms = performance.now() - start;
  const pageAfter = withVault ? await device.call('bridgeTraffic', {}) : null;
  return {
    ms,
    requests: proxy.traffic.requests - before.requests,
    bytesUp: proxy.traffic.bytesUp - before.bytesUp,
    bytesDown: proxy.traffic.bytesDown - before.bytesDown,
    page: pageBefore && pageAfter ? pageAfter.toHost + pageAfter.fromHost - pageBefore.toHost - pageBefore.fromHost : null,
  };
}

function summary(runs: Measure[]): string {
  const kib = (bytes: number) => `${(bytes / 1024).toFixed(1)} KiB`;
  return [
    `${median(runs.map((run) => run.ms)).toFixed(0)} ms`,
    `${median(runs.map((run) => run.requests))} requests`,
    `up ${kib(median(runs.map((run) => run.bytesUp)))}`,
    `down ${kib(median(runs.map((run) => run.bytesDown)))}`,
    ...(runs.every((run) => run.page !== null) ? [`page↔host ${kib(median(runs.map((run) => run.page!)))}`] : []),
  ].join(', ');
}

async function benchSize(count: number, a: Device, b: Device, proxyA: FaultProxy, proxyB: FaultProxy): Promise<void> {
  const uploads: Measure[] = [];
  const flushes: Measure[] = [];
  const pulls: Measure[] = [];
  const downloads: Measure[] = [];
  const restores: Measure[] = [];
  for (let run = 0; run < UPLOAD_RUNS; run++) {
    const { masterKeyHex, configText } = await a.call('create', {
      s3: { ...deviceProfile(proxyA.endpoint), syncEnabled: false },
    });
    await a.call('seed', { count, bytes: DOC_BYTES });
    await a.setSyncEnabled(true);
    uploads.push(await measure(proxyA, a, () => a.call('uploadAll', {})));

    if (run === 0) {
      await b.call('join', { s3: deviceProfile(proxyB.endpoint), masterKeyHex, configText });
      await b.pull();
      for (let edit = 0; edit < FLUSH_RUNS; edit++) {
        // Written with sync paused, so that the measured flush is the only one.
        await a.setSyncEnabled(false);
        await a.write('doc-0', `edit ${edit}\n`);
        await a.setSyncEnabled(true);
        flushes.push(await measure(proxyA, a, () => a.flush()));
      }
      await b.pull();
      for (let pull = 0; pull < PULL_RUNS; pull++) pulls.push(await measure(proxyB, b, () => b.pull()));
      for (let download = 0; download < DOWNLOAD_RUNS; download++) {
        downloads.push(await measure(proxyB, b, () => b.call('downloadAll', {})));
      }
      await b.call('close', {});
      const { vaultId } = parseVaultConfig(configText);
      for (let restore = 0; restore < RESTORE_RUNS; restore++) {
        restores.push(await measure(proxyB, b, () => b.call('restore', { s3: deviceProfile(proxyB.endpoint), vaultId }), false));
      }
    }
    await a.call('close', {});
  }
  report(`${count} documents: first full upload`, summary(uploads));
  report(`${count} documents: flush of one edit`, summary(flushes));
  report(`${count} documents: pull with no changes`, summary(pulls));
  report(`${count} documents: full download`, summary(downloads));
  report(`${count} documents: restore into a fresh folder`, summary(restores));
}

const TREE_OPERATIONS = 100;
const CONVERGE_RUNS = 3;

/** 100 tree changes on one device: new folders, renames and moves, as a user reorganising makes them. */
async function reorganise(device: Device, side: string, count: number): Promise<void> {
  for (let i = 0; i < TREE_OPERATIONS; i++) {
    const doc = `doc-${(i * 7 + (side === 'A' ? 0 : 3)) % count}`;
    if (i % 3 === 0) await device.call('makeFolder', { id: `folder-${side}-${i}`, name: `Folder ${side} ${i}` });
    else if (i % 3 === 1) await device.call('rename', { id: doc, name: `${doc} renamed on ${side} ${i}` });
    else await device.call('move', { id: doc, parentId: `folder-${side}-${i - 2}` });
  }
}

async function benchConverge(count: number, a: Device, b: Device, proxyA: FaultProxy, proxyB: FaultProxy): Promise<void> {
  const times: number[] = [];
  const traffic: { requests: number; up: number; down: number }[] = [];
  for (let run = 0; run < CONVERGE_RUNS; run++) {
    const { masterKeyHex, configText } = await a.call('create', { s3: { ...deviceProfile(proxyA.endpoint), syncEnabled: false } });
    await a.call('seed', { count, bytes: DOC_BYTES });
    await a.setSyncEnabled(true);
    await a.call('uploadAll', {});
    await b.call('join', { s3: deviceProfile(proxyB.endpoint), masterKeyHex, configText });
    await b.syncNow();
    await Promise.all([a.setSyncEnabled(false), b.setSyncEnabled(false)]);
    await Promise.all([reorganise(a, 'A', count), reorganise(b, 'B', count)]);
    await Promise.all([a.setSyncEnabled(true), b.setSyncEnabled(true)]);
    const before = [{ ...proxyA.traffic }, { ...proxyB.traffic }];
    const start = performance.now();
    const tree = async (device: Device) => JSON.stringify((await device.snapshot()).nodes.map((node) => [node.id, node.name, node.parentId ?? null]));
    for (let round = 0; round < 6; round++) {
      await a.syncNow();
      await b.syncNow();
      if ((await tree(a)) === (await tree(b))) break;
    }
    times.push(performance.now() - start);
    if ((await tree(a)) !== (await tree(b))) throw new Error('the two devices did not converge');
    traffic.push({
      requests: proxyA.traffic.requests - before[0]!.requests + proxyB.traffic.requests - before[1]!.requests,
      up: proxyA.traffic.bytesUp - before[0]!.bytesUp + proxyB.traffic.bytesUp - before[1]!.bytesUp,
      down: proxyA.traffic.bytesDown - before[0]!.bytesDown + proxyB.traffic.bytesDown - before[1]!.bytesDown,
    });
    await Promise.all([a.call('close', {}), b.call('close', {})]);
  }
  const kib = (bytes: number) => `${(bytes / 1024).toFixed(1)} KiB`;
  report(
    `${count} documents, ${TREE_OPERATIONS} tree changes on each of two devices: converge`,
    `${median(times).toFixed(0)} ms, ${median(traffic.map((t) => t.requests))} requests, up ${kib(median(traffic.map((t) => t.up)))}, down ${kib(median(traffic.map((t) => t.down)))}`,
  );
}

async function main(): Promise<void> {
  const s3 = await startS3Server([BUCKET]);
  const [proxyA, proxyB] = await Promise.all([startFaultProxy(s3.port), startFaultProxy(s3.port)]);
  const [a, b] = await Promise.all([Device.start('bench A'), Device.start('bench B')]);
  try {
    for (const count of SIZES) await benchSize(count, a, b, proxyA, proxyB);
    if (SIZES.includes(1000)) await benchConverge(1000, a, b, proxyA, proxyB);
  } catch (error) {
    // What the devices logged says why.
    console.error(`${a.log}\n${b.log}`);
    throw error;
  } finally {
    await Promise.all([a.stop(), b.stop()]);
    await Promise.all([proxyA.stop(), proxyB.stop()]);
    await s3.stop();
  }
}

await main();
