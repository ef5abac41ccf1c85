// The sync engine inside the vault store: the repository's writes reach the
// bucket once cloud sync is on, nothing is queued while it is off, and
// locking forgets the engine's state. Real bridge, real s3rver.
import { mkdtemp } from 'node:fs/promises';
import { join } from 'node:path';
import { createPinia, setActivePinia } from 'pinia';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, startS3Server, type S3Server } from '../../e2e/s3/s3Server';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { bridgeMissing, startBridge, type BridgeProcess } from '../runtime/testing/bridgeProcess';
import { useVaultStore } from '../vault/vaultStore';
import { useSettingsStore } from './settingsStore';
import { SYNC_STATE_KEY_PREFIX } from './syncStateStore';

const PASSWORD = 'sync me if you can';
const BUCKET = 'vault-store-sync';

describe.skipIf(bridgeMissing)('the vault store syncs through its engine', () => {
  let host: BridgeProcess;
  let s3: S3Server;

  beforeAll(async () => {
    [host, s3] = await Promise.all([startBridge(), startS3Server([BUCKET])]);
    host.install();
    setActivePinia(createPinia());
    vi.spyOn(console, 'log').mockImplementation(() => {});
  });

  afterAll(async () => {
    host?.uninstall();
    await Promise.all([host?.stop(), s3?.stop()]);
    vi.restoreAllMocks();
  });

  it('queues nothing while cloud sync is off, uploads once it is on, and forgets its state at lock', async () => {
    const vault = useVaultStore();
    const settings = useSettingsStore();
    await vault.setVaultRoot(await mkdtemp(join(host.dataHome, 'vault-')));
    await vault.createVault(PASSWORD);
    const stateKey = `${SYNC_STATE_KEY_PREFIX}${vault.vaultConfig!.vaultId}`;

    await vault.writeDocumentContent('offline', 'Offline', 'written with sync off');
    expect(await runtimeBridge.storage.getValue(stateKey)).toBeNull();
    expect(vault.getDocRemoteSyncStatus('offline')).toEqual({ state: 'idle' });

    const profile = {
      endpoint: s3.endpoint,
      accessKeyId: ACCESS_KEY_ID,
      secretAccessKey: SECRET_ACCESS_KEY,
      region: 'us-east-1',
      bucket: BUCKET,
      enabled: true,
      syncEnabled: true,
    };
    await settings.setS3Config(profile);
    vault.deferRemoteFlush(60_000);
    await vault.writeDocumentContent('online', 'Online', 'written with sync on');
    expect(vault.getDocRemoteSyncStatus('online').state).toBe('pending');

    await vault.syncNow('manual');
    const remote = await vault.readRemoteManifest();
    expect(Object.keys(remote!.docs).sort()).toEqual(['offline', 'online']);
    expect(vault.getDocRemoteSyncStatus('online').state).toBe('idle');

    vault.recordRemoteConflict({
      kind: 'document',
      docId: 'online',
      relativePath: 'docs/d_online.enc',
      localRevision: 'l',
      remoteRevision: 'r',
      localContent: '',
      remoteContent: '',
      detectedAt: Date.now(),
      reason: 'Automatic three-way merge failed',
    });
    await vault.lock();
    expect(vault.remoteSyncConflicts.size).toBe(0);
    expect(vault.remoteSyncStatus.size).toBe(0);

    expect(await vault.unlockVault(PASSWORD)).toBe(true);
    // Without the page's local storage here, the sealed credentials are not kept across the lock.
    await settings.setS3Config(profile);
    expect(await vault.readDocumentContent('online')).toBe('written with sync on');
    await vault.pullRemoteChanges();
    expect(vault.manifest!.docs.offline!.syncBase?.revisionId).toBe(vault.manifest!.docs.offline!.revisionId);
  }, 60_000);
});
