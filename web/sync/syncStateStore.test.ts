// The local sync state in the host's real key-value store, through zarel-bridge.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { bridgeMissing, startBridge, type BridgeProcess } from '../runtime/testing/bridgeProcess';
import { cryptoService } from '../vault/crypto/cryptoService';
import { createSyncStateStore, LEGACY_SYNC_STATE_KEY_PREFIX, SYNC_STATE_KEY_PREFIX } from './syncStateStore';

const PURGED_PATH = 'docs/d_secret-plan.enc';
// The host's application identifier: its key-value file lives in a folder of that name.
const APP_IDENTIFIER = 'app.zarel.desktop';

describe.skipIf(bridgeMissing)('local sync state', () => {
  let host: BridgeProcess;
  let masterKey: Uint8Array;

  beforeAll(async () => {
    host = await startBridge();
    host.install();
    masterKey = await cryptoService.generateKey();
  });

  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  afterAll(async () => {
    await host?.stop();
  });

  function storeFor(vaultId: string, key: () => Uint8Array | null = () => masterKey) {
    return createSyncStateStore({
      storage: () => runtimeBridge.storage,
      masterKey: key,
      vaultId: () => vaultId,
      deviceId: () => 'device-1',
    });
  }

  /** Everything the host wrote to its key-value file. */
  function storeFileText(): Promise<string> {
    return readFile(join(host.dataHome, 'data', APP_IDENTIFIER, 'zarel-state.json'), 'utf8');
  }

  it('is stored sealed, and read back after a restart', async () => {
    const store = storeFor('vault-sealed');
    const state = await store.load();
    state.outbox.push({ id: '1', kind: 'delete', relativePath: PURGED_PATH, docId: 'secret-plan', purged: null, queuedAt: 1 });
    state.lastPulledAt = 42;
    await store.save();

    const stored = (await runtimeBridge.storage.getValue(`${SYNC_STATE_KEY_PREFIX}vault-sealed`)) as Record<string, unknown>;
    expect(stored).toMatchObject({ version: 1, vaultId: 'vault-sealed', encrypted: true });
    expect(await storeFileText()).not.toContain('secret-plan');

    const again = await storeFor('vault-sealed').load();
    expect(again.lastPulledAt).toBe(42);
    expect(again.outbox).toMatchObject([{ kind: 'delete', relativePath: PURGED_PATH }]);
  });

  it('without a master key stays in memory, never written in the clear or over the sealed one', async () => {
    await storeFor('vault-keyless').save();
    const sealed = storeFor('vault-keyless');
    (await sealed.load()).lastPushedAt = 7;
    await sealed.save();
    const before = await runtimeBridge.storage.getValue(`${SYNC_STATE_KEY_PREFIX}vault-keyless`);

    const keyless = storeFor('vault-keyless', () => null);
    const state = await keyless.load();
    state.outbox.push({ id: '2', kind: 'delete', relativePath: PURGED_PATH, docId: 'secret-plan', purged: null, queuedAt: 2 });
    await keyless.save();

    expect(await runtimeBridge.storage.getValue(`${SYNC_STATE_KEY_PREFIX}vault-keyless`)).toEqual(before);
    expect((await storeFor('vault-keyless').load()).lastPushedAt).toBe(7);
  });

  it('a sealed state that cannot be opened is kept aside, not replaced by an empty one', async () => {
    const other = storeFor('vault-unreadable', () => masterKeyOf(9));
    const state = await other.load();
    state.outbox.push({ id: '3', kind: 'delete', relativePath: PURGED_PATH, docId: 'secret-plan', purged: null, queuedAt: 3 });
    await other.save();
    const original = await runtimeBridge.storage.getValue(`${SYNC_STATE_KEY_PREFIX}vault-unreadable`);

    const store = storeFor('vault-unreadable');
    expect((await store.load()).outbox).toEqual([]);
    await store.save();

    const text = await storeFileText();
    const asideKey = [...text.matchAll(/"(zarel-local-sync-state:vault-unreadable:unreadable:\d+)"/g)][0]?.[1];
    expect(asideKey).toBeDefined();
    expect(await runtimeBridge.storage.getValue(asideKey!)).toEqual(original);
  });

  it('a plain state of an earlier build keeps its deletes, drops document text and is sealed over', async () => {
    const legacy = {
      version: 1,
      vaultId: 'vault-plain',
      deviceId: 'device-0',
      lastPulledAt: 5,
      lastPushedAt: 6,
      docs: { 'secret-plan': { baseContent: 'the plan in the clear', dirty: true } },
      files: { 'vault.json': { baseContentHash: 'h1', localContentHash: 'h2', dirty: true, lastSyncedAt: 1 } },
      outbox: [
        { id: 'u', kind: 'upload', relativePath: 'docs/d_other.enc', docId: 'other', content: 'the plan in the clear' },
        { id: 'd', kind: 'delete', relativePath: PURGED_PATH, queuedAt: 4 },
      ],
    };
    await runtimeBridge.storage.setValue(`${LEGACY_SYNC_STATE_KEY_PREFIX}vault-plain`, legacy);

    const state = await storeFor('vault-plain').load();
    expect(state.deviceId).toBe('device-0');
    expect(state.files['vault.json']).toMatchObject({ dirty: true, localContentHash: 'h2' });
    expect(state.outbox).toMatchObject([{ kind: 'delete', relativePath: PURGED_PATH }]);
    expect(await storeFileText()).not.toContain('the plan in the clear');
  });
});

function masterKeyOf(fill: number): Uint8Array {
  return new Uint8Array(32).fill(fill);
}
