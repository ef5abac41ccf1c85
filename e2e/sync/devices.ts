// Starts device processes (deviceMain.ts) and talks to them: each one is a
// separate JavaScript world with its own bridge, app-data folder, vault
// folder and device id, as two machines would be.
import { type ChildProcess, fork } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY } from '../s3/s3Server';
import type { DeviceCommand, DeviceCommands, DeviceReply, DeviceS3Config } from './deviceProtocol';

const DEVICE_MAIN = fileURLToPath(new URL('./deviceMain.ts', import.meta.url));
const REPOSITORY_ROOT = fileURLToPath(new URL('../..', import.meta.url));
const STOP_TIMEOUT_MS = 10_000;

export const BUCKET = 'zarel-sync';

export function deviceProfile(endpoint: string): DeviceS3Config {
  return {
    endpoint,
    accessKeyId: ACCESS_KEY_ID,
    secretAccessKey: SECRET_ACCESS_KEY,
    region: 'us-east-1',
    bucket: BUCKET,
    publicUrl: '',
    uploadPath: '',
    enabled: true,
    syncEnabled: true,
  };
}

export class Device {
  private nextId = 1;
  private readonly pending = new Map<number, (reply: DeviceReply) => void>();
  private output = '';

  private constructor(
    readonly name: string,
    private readonly child: ChildProcess,
  ) {
    child.on('message', (message: DeviceReply) => {
      const settle = this.pending.get(message.id);
      if (!settle) return;
      this.pending.delete(message.id);
      settle(message);
    });
    const keep = (chunk: Buffer) => {
      this.output += chunk.toString();
    };
    child.stdout?.on('data', keep);
    child.stderr?.on('data', keep);
    child.once('exit', (code, signal) => {
      for (const settle of this.pending.values()) {
        settle({ id: 0, ok: false, error: `${name} exited (${code ?? signal})` });
      }
      this.pending.clear();
    });
  }

  static async start(name: string): Promise<Device> {
    const child = fork(DEVICE_MAIN, [], {
      cwd: REPOSITORY_ROOT,
      execArgv: ['--import', 'tsx'],
      stdio: ['ignore', 'pipe', 'pipe', 'ipc'],
      // Stalls and retries end quickly, so a fault costs seconds, not minutes.
      env: { ...process.env, ZAREL_S3_STALL_TIMEOUT_SECONDS: '1', ZAREL_S3_DEADLINE_MS: '6000', ZAREL_S3_CONNECT_TIMEOUT_MS: '2000' },
    });
    await new Promise<void>((resolve, reject) => {
      child.once('error', reject);
      child.once('exit', (code) => reject(new Error(`${name} exited before it was ready (${code})`)));
      child.once('message', () => resolve());
    });
    return new Device(name, child);
  }

  /** What the device printed: its log lines, for a failing test's message. */
  get log(): string {
    return this.output;
  }

  async call<C extends DeviceCommand>(command: C, args: DeviceCommands[C]['args']): Promise<DeviceCommands[C]['result']> {
    const id = this.nextId++;
    const reply = await new Promise<DeviceReply>((resolve) => {
      this.pending.set(id, resolve);
      this.child.send({ id, command, args });
    });
    if (!reply.ok) throw new Error(`${this.name} ${command}: ${reply.error}`);
    return reply.result as DeviceCommands[C]['result'];
  }

  write(id: string, content: string, title?: string) {
    return this.call('write', { id, content, ...(title ? { title } : {}) });
  }

  read(id: string) {
    return this.call('read', { id });
  }

  flush() {
    return this.call('flush', {});
  }

  pull() {
    return this.call('pull', {});
  }

  syncNow() {
    return this.call('syncNow', {});
  }

  snapshot() {
    return this.call('snapshot', {});
  }

  setSyncEnabled(enabled: boolean) {
    return this.call('setSyncEnabled', { enabled });
  }

  async stop(): Promise<void> {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    const exited = new Promise<void>((resolve) => this.child.once('exit', () => resolve()));
    const killer = setTimeout(() => this.child.kill('SIGKILL'), STOP_TIMEOUT_MS);
    await this.call('close', {}).catch(() => {});
    this.child.disconnect();
    await exited;
    clearTimeout(killer);
  }
}

/** A new vault on `a`, joined by `b`, each reaching the bucket through its own endpoint; gives what joining takes. */
export async function openSharedVault(a: Device, b: Device, endpointA: string, endpointB: string): Promise<{ masterKeyHex: string; configText: string }> {
  const shared = await a.call('create', { s3: deviceProfile(endpointA) });
  await b.call('join', { s3: deviceProfile(endpointB), ...shared });
  return shared;
}
