import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DesktopApp, pageInvoke, VirtualDisplay } from './desktopApp';

describe('a termination request from the system', () => {
  let display: VirtualDisplay;
  let app: DesktopApp | undefined;
  const dataHome = mkdtempSync(join(tmpdir(), 'zarel-e2e-term-'));

  beforeAll(async () => {
    display = await VirtualDisplay.start();
  });

  afterAll(async () => {
    await app?.stop();
    display?.stop();
  });

  it('is refused during a critical operation, then ends the app cleanly with its settings saved', async () => {
    app = await DesktopApp.launch(display, { dataHome });
    await app.evaluate(pageInvoke);
    await app.evaluate(`__e2eInvoke('set_critical_operation_active', { active: true, reason: 'Restoring...' })`);
    app.process.kill('SIGTERM');
    await app.waitUntil('the refusal event', "window.__e2eEvents.some((e) => e.name === 'critical-operation-blocked')");
    expect(await app.evaluate('window.__e2eEvents.map((e) => e.payload)')).toEqual([
      { action: 'quit', reason: 'Restoring...' },
    ]);
    expect(app.process.exitCode).toBeNull();

    await app.evaluate(`__e2eInvoke('set_critical_operation_active', { active: false })`);
    await app.evaluate(`localStorage.setItem('zarel-theme', 'dark'); true`);
    const exited = new Promise<number | null>((done) => app!.process.once('exit', (code) => done(code)));
    app.process.kill('SIGTERM');
    expect(await exited).toBe(0);

    app = await DesktopApp.launch(display, { dataHome });
    expect(await app.evaluate<string | null>(`localStorage.getItem('zarel-theme')`)).toBe('dark');
  });
});
