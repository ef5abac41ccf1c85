// The desktop app watches the vault folder it remembers from the last run,
// and the page hears of changes other programs make there.
import { mkdirSync, mkdtempSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DesktopApp, pageInvoke, VirtualDisplay } from './desktopApp';

interface RecordedEvent {
  name: string;
  payload: { eventType: string; path: string; timestamp: number };
}

describe('vault watcher in the desktop app', () => {
  let display: VirtualDisplay;
  let app: DesktopApp;
  const workDir = mkdtempSync(join(tmpdir(), 'zarel-e2e-watch-'));
  const dataHome = join(workDir, 'data');
  const vaultDir = join(workDir, 'vault');

  beforeAll(async () => {
    mkdirSync(join(vaultDir, 'docs'), { recursive: true });
    mkdirSync(join(dataHome, 'app.zarel.desktop'), { recursive: true });
    writeFileSync(
      join(dataHome, 'app.zarel.desktop', 'zarel-state.json'),
      JSON.stringify({ entries: { vaultPath: vaultDir } }, null, 2),
    );
    display = await VirtualDisplay.start();
    app = await DesktopApp.launch(display, { dataHome });
    await app.evaluate(pageInvoke);
  });

  afterAll(async () => {
    await app?.stop();
    display?.stop();
    rmSync(workDir, { recursive: true, force: true });
  });

  it('reports a document another program puts in the remembered vault folder', async () => {
    writeFileSync(join(vaultDir, 'docs', 'd_e2e.enc.partial'), 'sealed elsewhere');
    renameSync(join(vaultDir, 'docs', 'd_e2e.enc.partial'), join(vaultDir, 'docs', 'd_e2e.enc'));

    await app.waitUntil(
      'the change to reach the page',
      `window.__e2eEvents.some((e) => e.name === 'vault-file-changed' && e.payload.path === 'docs/d_e2e.enc')`,
    );
    const events = await app.evaluate<RecordedEvent[]>(
      `window.__e2eEvents.filter((e) => e.name === 'vault-file-changed')`,
    );
    const arrived = events.find((event) => event.payload.path === 'docs/d_e2e.enc')!;
    expect(arrived.payload.eventType).toBe('change');
    expect(Math.abs(arrived.payload.timestamp - Date.now())).toBeLessThan(60_000);
  });

  it('goes on watching when the vault folder is swapped for another, as a restore or a sync tool does', async () => {
    const staged = join(workDir, 'staged');
    mkdirSync(join(staged, 'docs'), { recursive: true });
    writeFileSync(join(staged, 'docs', 'd_restored.enc'), 'restored');
    await app.evaluate('window.__e2eEvents.length = 0');
    renameSync(vaultDir, join(workDir, 'vault-before'));
    renameSync(staged, vaultDir);

    const heard = (path: string) => `window.__e2eEvents.some((e) => e.name === 'vault-file-changed' && e.payload.path === ${JSON.stringify(path)})`;
    // The page is told to read everything again, and what the new folder holds is new.
    await app.waitUntil('the rescan and the restored document', `${heard('')} && ${heard('docs/d_restored.enc')}`);
    writeFileSync(join(vaultDir, 'docs', 'd_after.enc'), 'after');
    await app.waitUntil('a change in the new folder', heard('docs/d_after.enc'));
    writeFileSync(join(workDir, 'vault-before', 'docs', 'd_gone.enc'), 'left behind');
    writeFileSync(join(vaultDir, 'marker.enc'), 'm');
    await app.waitUntil('the marker', heard('marker.enc'));
    expect(await app.evaluate<boolean>(heard('docs/d_gone.enc'))).toBe(false);
  });
});
