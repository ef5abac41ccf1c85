// Drives build/host/zarel-bridge: one JSON request per line, replies matched
// by id. Keeps every line the bridge wrote so tests can search them.
import { type ChildProcessWithoutNullStreams, spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const BRIDGE_BINARY =
  process.env.ZAREL_BRIDGE_BINARY || fileURLToPath(new URL('../../build/host/zarel-bridge', import.meta.url));

export type Reply = { ok: true; result: unknown } | { ok: false; error: string };

export class BridgeClient {
  readonly output: string[] = [];
  private stderrText = '';
  private nextId = 1;
  private readonly pending = new Map<number, (reply: Reply) => void>();
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly dataHome = mkdtempSync(join(tmpdir(), 'zarel-s3-bridge-'));
  private readonly exited: Promise<void>;

  constructor(env: Record<string, string> = {}) {
    this.child = spawn(BRIDGE_BINARY, [], {
      env: { ...process.env, HOME: this.dataHome, XDG_DATA_HOME: join(this.dataHome, 'data'), ...env },
    });
    this.exited = new Promise((resolve) => this.child.once('exit', () => resolve()));
    this.child.once('error', (error) => {
      for (const settle of this.pending.values()) settle({ ok: false, error: `bridge failed: ${error.message}` });
      this.pending.clear();
    });
    this.child.stderr.setEncoding('utf8');
    this.child.stderr.on('data', (chunk: string) => {
      this.stderrText += chunk;
    });
    // Lines can be tens of megabytes: keep the pieces and join once per line.
    let pieces: string[] = [];
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (chunk: string) => {
      let start = 0;
      for (let end = chunk.indexOf('\n'); end !== -1; end = chunk.indexOf('\n', start)) {
        pieces.push(chunk.slice(start, end));
        this.handleLine(pieces.join(''));
        pieces = [];
        start = end + 1;
      }
      if (start < chunk.length) pieces.push(chunk.slice(start));
    });
  }

  private handleLine(line: string): void {
    this.output.push(line);
    const message = JSON.parse(line) as { id?: number; ok?: boolean; result?: unknown; error?: string };
    if (message.id === undefined) return;
    const settle = this.pending.get(message.id);
    if (!settle) return;
    this.pending.delete(message.id);
    settle(message.ok ? { ok: true, result: message.result } : { ok: false, error: message.error ?? '' });
  }

  get stderr(): string {
    return this.stderrText;
  }

  get pid(): number | undefined {
    return this.child.pid;
  }

  send(cmd: string, args: Record<string, unknown>): Promise<Reply> {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.pending.set(id, resolve);
      this.child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }

  /** The result of a command that must succeed. */
  async call<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
    const reply = await this.send(cmd, args);
    if (!reply.ok) throw new Error(`${cmd} failed: ${reply.error}`);
    return reply.result as T;
  }

  async close(): Promise<void> {
    this.child.stdin.end();
    const killer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
    if (this.child.exitCode === null && this.child.signalCode === null) await this.exited;
    clearTimeout(killer);
    rmSync(this.dataHome, { recursive: true, force: true });
  }
}
