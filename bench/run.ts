// Prints the host bridge figures: small-command round trips and 1 MiB
// binary writes, through zarel-bridge and through the real web view.
import { randomBytes } from 'node:crypto';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BridgeClient } from '../e2e/s3/bridgeClient';
import { DesktopApp, pageInvoke, VirtualDisplay } from '../e2e/desktop/desktopApp';

const ROUND_TRIPS = 2000;
const WRITES = 40;
const MIB = 1024 * 1024;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  const upper = sorted[middle] ?? NaN;
  return sorted.length % 2 ? upper : ((sorted[middle - 1] ?? NaN) + upper) / 2;
}

function report(label: string, value: string): void {
  console.log(`${label.padEnd(58)} ${value}`);
}

async function benchBridge(vault: string, payload: string): Promise<void> {
  const bridge = new BridgeClient();
  await bridge.call('vault_set_root', { vaultPath: vault });
  const times: number[] = [];
  for (let i = 0; i < ROUND_TRIPS; i++) {
    const start = performance.now();
    await bridge.call('store_get_value', { key: 'missing' });
    times.push(performance.now() - start);
  }
  report('zarel-bridge: small command round trip, median', `${median(times).toFixed(3)} ms`);

  const start = performance.now();
  for (let i = 0; i < WRITES; i++) {
    await bridge.call('vault_write_binary_base64', { relativePath: `bench/b${i}.bin`, base64: payload });
  }
  const seconds = (performance.now() - start) / 1000;
  report('zarel-bridge: vault_write_binary_base64 1 MiB, throughput', `${(WRITES / seconds).toFixed(1)} MiB/s`);
  await bridge.close();
}

async function benchWebView(vault: string, payload: string): Promise<void> {
  const display = await VirtualDisplay.start();
  const app = await DesktopApp.launch(display);
  try {
    await app.evaluate(pageInvoke);
    await app.evaluate(`__e2eInvoke('vault_set_root', { vaultPath: ${JSON.stringify(vault)} })`);
    const times = await app.evaluate<number[]>(`(async () => {
      const times = [];
      for (let i = 0; i < ${ROUND_TRIPS}; i++) {
        const start = performance.now();
        await __e2eInvoke('store_get_value', { key: 'missing' });
        times.push(performance.now() - start);
      }
      return times;
    })()`);
    report('web view: small command round trip from the page, median', `${median(times).toFixed(3)} ms`);

    await app.evaluate(`window.__benchPayload = ${JSON.stringify(payload)}; true`);
    const ms = await app.evaluate<number>(`(async () => {
      const start = performance.now();
      for (let i = 0; i < ${WRITES}; i++) {
        await __e2eInvoke('vault_write_binary_base64', { relativePath: 'bench/w' + i + '.bin', base64: window.__benchPayload });
      }
      return performance.now() - start;
    })()`);
    report('web view: vault_write_binary_base64 1 MiB, throughput', `${(WRITES / (ms / 1000)).toFixed(1)} MiB/s`);
  } finally {
    await app.stop();
    display.stop();
    rmSync(app.dataHome, { recursive: true, force: true });
  }
}

const vault = mkdtempSync(join(tmpdir(), 'zarel-bench-vault-'));
const payload = randomBytes(MIB).toString('base64');
try {
  await benchBridge(vault, payload);
  await benchWebView(vault, payload);
} finally {
  rmSync(vault, { recursive: true, force: true });
}
