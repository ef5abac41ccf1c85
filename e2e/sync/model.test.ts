// The seeded sync model (syncModel.ts) with three devices, against a service
// that honours conditional uploads and one that ignores them. A failure
// prints its seed; SYNC_MODEL_SEED=<seed> replays it, SYNC_MODEL_ROUNDS
// runs more rounds and SYNC_MODEL_STEPS more steps (bench/syncModel.ts runs many rounds).
import { afterAll, beforeAll, describe, it } from 'vitest';
import { startFaultProxy, type FaultProxy } from '../s3/faultProxy';
import { startS3Server, type S3Server } from '../s3/s3Server';
import { BUCKET, Device, deviceProfile } from './devices';
import { SERVER_MODES } from './syncFixture';
import { runSyncModel } from './syncModel';

const ROUNDS = Number(process.env.SYNC_MODEL_ROUNDS ?? 1);
const STEPS = Number(process.env.SYNC_MODEL_STEPS ?? 40);
const given = process.env.SYNC_MODEL_SEED;

for (const mode of SERVER_MODES) {
  describe(`sync model: ${mode.name}`, () => {
    let s3: S3Server;
    let devices: Device[] = [];

    beforeAll(async () => {
      s3 = await startS3Server([BUCKET], { conditionalWrites: mode.conditionalWrites });
      devices = await Promise.all(['device A', 'device B', 'device C'].map((name) => Device.start(name)));
    });

    afterAll(async () => {
      await Promise.all(devices.map((device) => device.stop()));
      await s3?.stop();
    });

    it(`three devices, ${ROUNDS} round(s) of ${STEPS} random steps with crashes and faults, converge and lose nothing`, { timeout: 300_000 }, async () => {
      for (let round = 0; round < ROUNDS; round++) {
        const seed = given !== undefined ? Number(given) : Math.floor(Math.random() * 2 ** 32);
        console.log(`sync model seed: ${seed} (replay with SYNC_MODEL_SEED=${seed})`);
        const proxies: FaultProxy[] = await Promise.all(devices.map(() => startFaultProxy(s3.port)));
        try {
          const [first, ...others] = devices;
          const { masterKeyHex, configText } = await first!.call('create', { s3: deviceProfile(proxies[0]!.endpoint) });
          for (const [i, device] of others.entries()) {
            await device.call('join', { s3: deviceProfile(proxies[i + 1]!.endpoint), masterKeyHex, configText });
          }
          await runSyncModel({ seed, steps: STEPS, devices, proxies, crashes: true });
        } catch (error) {
          throw new Error(`${error instanceof Error ? error.message : String(error)}\n--- device logs ---\n${devices.map((d) => d.log.slice(-4000)).join('\n')}`);
        } finally {
          await Promise.all(devices.map((device) => device.call('close', {}).catch(() => {})));
          await Promise.all(proxies.map((proxy) => proxy.stop()));
        }
        if (given !== undefined) break;
      }
    });
  });
}
