// Prints the host bridge figures: small-command round trips and 1 MiB
// binary writes, through zarel-bridge and through the real web view; in the
// web view also a 7 MiB vault file read into the page and a 1 MiB write and
// read round trip, through base64 commands and, where the host serves them,
// as bytes.
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BridgeClient } from '../e2e/s3/bridgeClient';
import { DesktopApp, pageInvoke, VirtualDisplay } from '../e2e/desktop/desktopApp';
import { median, printRow } from './stats';

const ROUND_TRIPS = 2000;
const WRITES = 40;
const READS = 9;
const MIB = 1024 * 1024;

const LABEL_WIDTH = 58;

function report(label: string, value: string): void {
  printRow(label, value, LABEL_WIDTH);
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
    await benchWebViewReads(app, vault);
  } finally {
    await app.stop();
    display.stop();
    rmSync(app.dataHome, { recursive: true, force: true });
  }
}

// In-page readers: through the base64 command (decoded as the page would), and as bytes from the
// host's vault scheme, the way the runtime bridge reads them.
const pageReaders = `
  window.__readBase64 = async (relativePath) => {
    const binary = atob(await __e2eInvoke('vault_read_binary_base64', { relativePath }));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  };
  window.__readBytes = (relativePath) => new Promise((done, fail) => {
    const request = new XMLHttpRequest();
    request.open('GET', window.__ZAREL_NATIVE__.vaultFilesUrl + '?path=' + encodeURIComponent(relativePath));
    request.responseType = 'arraybuffer';
    request.onload = () => done(new Uint8Array(request.response));
    request.onerror = () => fail(new Error('not served'));
    request.send();
  });
  window.__timeRuns = async (runs, work) => {
    const times = [];
    for (let i = 0; i < runs; i++) {
      const start = performance.now();
      const bytes = await work(i);
      times.push(performance.now() - start);
      if (!bytes.length) throw new Error('read nothing');
    }
    return times;
  };
  !!window.__ZAREL_NATIVE__.vaultFilesUrl`;

async function benchWebViewReads(app: DesktopApp, vault: string): Promise<void> {
  mkdirSync(join(vault, 'reads'), { recursive: true });
  writeFileSync(join(vault, 'reads', 'big.bin'), randomBytes(7 * MIB));
  const servesBytes = await app.evaluate<boolean>(pageReaders);
  const readers: Array<[string, string]> = [['base64 command + atob', '__readBase64']];
  if (servesBytes) readers.push(['bytes from the vault scheme', '__readBytes']);
  for (const [how, reader] of readers) {
    const times = await app.evaluate<number[]>(`__timeRuns(${READS}, () => ${reader}('reads/big.bin'))`);
    report(`web view: 7 MiB vault file into the page, ${how}, median`, `${median(times).toFixed(1)} ms`);
  }
  for (const [how, reader] of readers) {
    const times = await app.evaluate<number[]>(`__timeRuns(${READS}, async (i) => {
      await __e2eInvoke('vault_write_binary_base64', { relativePath: 'reads/m' + i + '.bin', base64: window.__benchPayload });
      return ${reader}('reads/m' + i + '.bin');
    })`);
    report(`web view: 1 MiB write (base64) + read (${how}), median`, `${median(times).toFixed(1)} ms`);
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
