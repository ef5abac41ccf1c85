// Runs the seeded sync model (e2e/sync/syncModel.ts) for many rounds with
// three devices, against a service that honours conditional uploads and one
// that ignores them, and prints how many rounds held every invariant and the
// seeds of those that did not. SYNC_MODEL_ROUNDS sets the rounds per mode
// (default 20), SYNC_MODEL_STEPS the steps per round (default 60);
// SYNC_MODEL_REPORT names a file that gets the whole text of each failure;
// SYNC_MODEL_CONDITIONAL=1 (or 0) runs only the service that honours (or
// ignores) conditional uploads.
import { startFaultProxy } from '../e2e/s3/faultProxy';
import { startS3Server } from '../e2e/s3/s3Server';
import { BUCKET, Device, deviceProfile } from '../e2e/sync/devices';
import { SERVER_MODES } from '../e2e/sync/syncFixture';
import { runSyncModel } from '../e2e/sync/syncModel';
import { appendFile } from 'node:fs/promises';
import { median, printRow } from './stats';

const ROUNDS = Number(process.env.SYNC_MODEL_ROUNDS ?? 20);
const STEPS = Number(process.env.SYNC_MODEL_STEPS ?? 60);
const REPORT = process.env.SYNC_MODEL_REPORT;

async function main(): Promise<void> {
  console.log(`Sync model: three devices, ${ROUNDS} rounds of ${STEPS} random steps per service mode, with crashes and faults`);
  const only = process.env.SYNC_MODEL_CONDITIONAL;
  for (const mode of SERVER_MODES.filter((candidate) => only === undefined || candidate.conditionalWrites === (only === '1'))) {
    const s3 = await startS3Server([BUCKET], { conditionalWrites: mode.conditionalWrites });
    const devices = await Promise.all(['model A', 'model B', 'model C'].map((name) => Device.start(name)));
    const failures: string[] = [];
    const times: number[] = [];
    try {
      for (let round = 0; round < ROUNDS; round++) {
        const seed = Math.floor(Math.random() * 2 ** 32);
        const proxies = await Promise.all(devices.map(() => startFaultProxy(s3.port)));
        const started = performance.now();
        try {
          const { masterKeyHex, configText } = await devices[0]!.call('create', { s3: deviceProfile(proxies[0]!.endpoint) });
          for (const [i, device] of devices.slice(1).entries()) {
            await device.call('join', { s3: deviceProfile(proxies[i + 1]!.endpoint), masterKeyHex, configText });
          }
          await runSyncModel({ seed, steps: STEPS, devices, proxies, crashes: true });
        } catch (error) {
          const text = error instanceof Error ? error.message : String(error);
          failures.push(`${seed}: ${text.split('\n')[0]}`);
          if (REPORT) await appendFile(REPORT, `${text}\n--- device logs ---\n${devices.map((device) => device.log.slice(-6000)).join('\n')}\n\n`);
        } finally {
          times.push(performance.now() - started);
          await Promise.all(devices.map((device) => device.call('close', {}).catch(() => {})));
          await Promise.all(proxies.map((proxy) => proxy.stop()));
        }
      }
    } finally {
      await Promise.all(devices.map((device) => device.stop()));
      await s3.stop();
    }
    printRow(`  ${mode.name}`, `${ROUNDS - failures.length} of ${ROUNDS} rounds held, median ${(median(times) / 1000).toFixed(1)} s a round`, 60);
    for (const failure of failures) console.log(`    failed, seed ${failure}`);
  }
}

await main();
