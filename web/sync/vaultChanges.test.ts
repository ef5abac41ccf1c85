// Reports of the real host watcher, served by the zarel-bridge process, on their way to the page.
import { mkdtemp, mkdir, rename, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { type BridgeProcess, bridgeMissing, bridgeMissingReason, startBridge } from '../runtime/testing/bridgeProcess';
import { classifyVaultChange, type VaultChange, watchVaultChanges } from './vaultChanges';

describe('classifyVaultChange', () => {
  it.each([
    [{ eventType: 'change', path: 'manifest.enc', timestamp: 1 }, { kind: 'manifest', type: 'change' }],
    [{ type: 'unlink', path: 'manifest.enc' }, { kind: 'manifest', type: 'unlink' }],
    [
      { eventType: 'add', path: 'docs\\d_3f2a.enc', timestamp: 1 },
      { kind: 'document', type: 'add', docId: '3f2a', path: 'docs/d_3f2a.enc' },
    ],
    [{ eventType: 'change', path: 'trash/d_3f2a.enc' }, { kind: 'other', type: 'change', path: 'trash/d_3f2a.enc' }],
    [{ eventType: 'change', path: 'docs/d_.enc' }, { kind: 'other', type: 'change', path: 'docs/d_.enc' }],
    [{ eventType: 'change', path: 'notes/docs/d_1.enc' }, { kind: 'other', type: 'change', path: 'notes/docs/d_1.enc' }],
    [{ eventType: 'change', path: '', timestamp: 1 }, { kind: 'rescan' }],
    [{ eventType: 'add', path: '' }, null],
    [{ eventType: 'rename', path: 'a.md' }, null],
    [{ eventType: 'change' }, null],
    [{ eventType: 'change', path: 7 }, null],
    ['change manifest.enc', null],
    [null, null],
  ])('%j', (payload, expected) => {
    expect(classifyVaultChange(payload)).toEqual(expected);
  });
});

if (bridgeMissing) console.warn(`Skipping the vault watcher tests: ${bridgeMissingReason}`);

describe.skipIf(bridgeMissing)('watchVaultChanges with the real host watcher', () => {
  let host: BridgeProcess;
  let vault: string;

  beforeAll(async () => {
    host = await startBridge();
    host.install();
    vault = await mkdtemp(join(host.dataHome, 'vault-'));
    await mkdir(join(vault, 'docs'));
  });

  afterAll(async () => {
    await host?.stop();
  });

  it('hands the page the changes another program makes, until it stops listening', async () => {
    await runtimeBridge.vault.setRoot(vault);
    const changes: VaultChange[] = [];
    const stopWatching = await watchVaultChanges((change) => changes.push(change));

    // A file-sync tool writes a temporary file and renames it into place.
    await writeFile(join(vault, 'docs', 'd_42.enc.partial'), 'sealed');
    await rename(join(vault, 'docs', 'd_42.enc.partial'), join(vault, 'docs', 'd_42.enc'));
    await writeFile(join(vault, 'manifest.enc'), 'sealed manifest');
    await rm(join(vault, 'docs', 'd_42.enc'));
    await vi.waitFor(
      () => {
        expect(changes).toContainEqual({ kind: 'manifest', type: 'add' });
        expect(changes).toContainEqual({ kind: 'document', type: 'unlink', docId: '42', path: 'docs/d_42.enc' });
      },
      { timeout: 10_000, interval: 20 },
    );
    expect(changes).toContainEqual({ kind: 'document', type: 'change', docId: '42', path: 'docs/d_42.enc' });
    expect(changes).toContainEqual({ kind: 'other', type: 'unlink', path: 'docs/d_42.enc.partial' });

    await stopWatching();
    const seenAfterStopping: string[] = [];
    host.channel.hostEvent.connect((name, payload) => seenAfterStopping.push(`${name} ${JSON.stringify(payload)}`));
    const countBefore = changes.length;
    await writeFile(join(vault, 'after-stopping.md'), 'x');
    await vi.waitFor(() => expect(seenAfterStopping.join('\n')).toContain('after-stopping.md'), {
      timeout: 10_000,
      interval: 20,
    });
    expect(changes).toHaveLength(countBefore);
  });
});
