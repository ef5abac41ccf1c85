// Quitting while an S3 transfer waits on a silent service: the app ends at
// once instead of waiting out the stall limit (30 s) or the request's
// deadline (120 s).
import { mkdtempSync } from 'node:fs';
import { createServer, type Server, type Socket } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DesktopApp, pageInvoke, VirtualDisplay } from './desktopApp';

describe('quitting during a stalled S3 transfer', () => {
  let display: VirtualDisplay;
  let app: DesktopApp | undefined;
  let silent: Server;
  const sockets = new Set<Socket>();
  let connected: Promise<void>;

  beforeAll(async () => {
    display = await VirtualDisplay.start();
    // Takes connections and never answers.
    connected = new Promise((resolve) => {
      silent = createServer((socket) => {
        sockets.add(socket);
        resolve();
      });
    });
    await new Promise<void>((resolve) => silent.listen(0, '127.0.0.1', resolve));
  });

  afterAll(async () => {
    await app?.stop();
    display?.stop();
    for (const socket of sockets) socket.destroy();
    silent?.close();
  });

  it('ends the app at once', async () => {
    app = await DesktopApp.launch(display, { dataHome: mkdtempSync(join(tmpdir(), 'zarel-e2e-s3quit-')) });
    await app.evaluate(pageInvoke);
    const { port } = silent.address() as { port: number };
    const config = { endpoint: `http://127.0.0.1:${port}`, accessKeyId: 'id', secretAccessKey: 'secret', bucket: 'bucket' };
    // Left running: it has no answer to wait for.
    await app.evaluate(`__e2eInvoke('s3_download_file', ${JSON.stringify({ key: 'k', config })}).catch(() => null); true`);
    await connected;

    const exited = new Promise<number | null>((done) => app!.process.once('exit', (code) => done(code)));
    const started = performance.now();
    app.process.kill('SIGTERM');
    expect(await exited).toBe(0);
    expect(performance.now() - started).toBeLessThan(15_000);
    app = undefined;
  });
});
