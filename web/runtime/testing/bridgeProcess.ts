// Runs the headless host bridge (build/host/zarel-bridge) so tests exercise the real host commands.
import { type ChildProcessWithoutNullStreams, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import type { HostChannel, HostSignal, NativeHostObject } from '../nativeHost';

// ZAREL_BRIDGE_BINARY points the tests at a bridge built elsewhere.
export const BRIDGE_BINARY =
  process.env.ZAREL_BRIDGE_BINARY || join(dirname(fileURLToPath(import.meta.url)), '../../../build/host/zarel-bridge');
export const bridgeMissing = !existsSync(BRIDGE_BINARY);
export const bridgeMissingReason = `${BRIDGE_BINARY} is not built (make build builds it)`;

const STOP_TIMEOUT_MS = 5000;
const SETTLE_TIMEOUT_MS = 10_000;

function createSignal<Args extends unknown[]>() {
  const callbacks = new Set<(...args: Args) => void>();
  const signal: HostSignal<Args> = {
    connect: (callback) => void callbacks.add(callback),
    disconnect: (callback) => void callbacks.delete(callback),
  };
  const emit = (...args: Args) => {
    for (const callback of [...callbacks]) callback(...args);
  };
  return { signal, emit };
}

type BridgeLine =
  | { event: string; payload: unknown }
  | { id: string; ok: true; result: unknown }
  | { id: string; ok: false; error: string };

export interface BridgeProcess {
  channel: HostChannel;
  pid: number;
  /** The temporary folder holding the bridge's application data; removed by stop(). */
  dataHome: string;
  /** Everything the bridge wrote to its error stream so far (its debug log lands there). */
  stderr(): string;
  /**
   * Resolves once no request is waiting for its answer, also after the answered callers had
   * their turn to ask again: nothing the bridge was asked to write is still being written.
   */
  settled(): Promise<void>;
  /** Bytes of requests sent to the host and of replies and events read from it so far. */
  traffic(): { toHost: number; fromHost: number };
  /** Publishes the channel the way the desktop host does, as `__ZAREL_NATIVE__`. */
  install(platform?: string): void;
  uninstall(): void;
  /** Kills the bridge at once (SIGKILL), as a crash would, and waits until it is gone; its data home stays. */
  crash(): Promise<void>;
  stop(): Promise<void>;
}

/**
 * Starts the bridge in a new data home, or in the one a crashed bridge left
 * (`dataHome`: the same machine after a restart); `env` adds to (or
 * overrides) what it inherits from this process.
 */
export async function startBridge(env: NodeJS.ProcessEnv = {}, dataHomeLeft?: string): Promise<BridgeProcess> {
  const dataHome = dataHomeLeft ?? (await mkdtemp(join(tmpdir(), 'zarel-bridge-')));
  const child: ChildProcessWithoutNullStreams = spawn(BRIDGE_BINARY, [], {
    env: { ...process.env, ...env, HOME: dataHome, XDG_DATA_HOME: join(dataHome, 'data') },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  await new Promise<void>((resolve, reject) => {
    child.once('spawn', resolve);
    child.once('error', reject);
  });
  const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
  // Requests sent after a crash go nowhere; they must not fail the test process.
  child.stdin.on('error', () => {});
  let stderrText = '';
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (chunk: string) => {
    stderrText += chunk;
  });

  const traffic = { toHost: 0, fromHost: 0 };
  const replied = createSignal<[string, boolean, unknown]>();
  const inFlight = new Set<string>();
  replied.signal.connect((id) => inFlight.delete(id));
  const hostEvent = createSignal<[string, unknown]>();
  createInterface({ input: child.stdout }).on('line', (line) => {
    traffic.fromHost += Buffer.byteLength(line) + 1;
    if (!line.trim()) return;
    const message = JSON.parse(line) as BridgeLine;
    if ('event' in message) {
      hostEvent.emit(message.event, message.payload ?? null);
    } else if (message.ok) {
      replied.emit(message.id, true, message.result ?? null);
    } else {
      replied.emit(message.id, false, message.error);
    }
  });

  const channel: HostChannel = {
    invoke(requestId, command, args) {
      inFlight.add(requestId);
      const line = `${JSON.stringify({ id: requestId, cmd: command, args })}\n`;
      traffic.toHost += Buffer.byteLength(line);
      child.stdin.write(line);
    },
    replied: replied.signal,
    hostEvent: hostEvent.signal,
  };

  return {
    channel,
    pid: child.pid!,
    dataHome,
    stderr: () => stderrText,
    async settled() {
      const deadline = Date.now() + SETTLE_TIMEOUT_MS;
      // Two quiet turns of the event loop: a caller answered in one may send its next request in the next.
      for (let quietTurns = 0; quietTurns < 2; ) {
        if (Date.now() > deadline) throw new Error(`The bridge still has ${inFlight.size} requests unanswered`);
        await new Promise((done) => setTimeout(done, inFlight.size === 0 ? 0 : 10));
        quietTurns = inFlight.size === 0 ? quietTurns + 1 : 0;
      }
    },
    traffic: () => ({ ...traffic }),
    install(platform = 'linux') {
      const native: NativeHostObject = Object.freeze({
        platform,
        hostMajorVersion: '2',
        ready: Promise.resolve(channel),
      });
      globalThis.__ZAREL_NATIVE__ = native;
    },
    uninstall() {
      delete globalThis.__ZAREL_NATIVE__;
    },
    async crash() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill('SIGKILL');
        await exited;
      }
    },
    async stop() {
      delete globalThis.__ZAREL_NATIVE__;
      child.stdin.end();
      const timer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS);
      if (child.exitCode === null && child.signalCode === null) await exited;
      clearTimeout(timer);
      await rm(dataHome, { recursive: true, force: true });
    },
  };
}
