// A new endpoint or bucket is a new remote: what a vault agreed with one
// bucket says nothing about another, so a document the other bucket lacks is
// uploaded there, never taken for deleted. Real bridge, real s3rver.
import { mkdtemp } from 'node:fs/promises';
import { join } from 'node:path';
import { createPinia, setActivePinia } from 'pinia';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, startS3Server, type S3Server } from '../../e2e/s3/s3Server';
import { bridgeMissing, startBridge, type BridgeProcess } from '../runtime/testing/bridgeProcess';
import { useVaultStore } from '../vault/vaultStore';
import { useSettingsStore } from './settingsStore';

const PASSWORD = 'two buckets, one vault';

describe.skipIf(bridgeMissing)('the sync target', () => {
  let host: BridgeProcess;
  let s3: S3Server;

  beforeAll(async () => {
    [host, s3] = await Promise.all([startBridge(), startS3Server(['first-bucket', 'second-bucket'])]);
    host.install();
  });

  beforeEach(() => {
    for (const level of ['log', 'warn'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  });

  afterAll(async () => {
    host?.uninstall();
    await Promise.all([host?.stop(), s3?.stop()]);
  });

  const profile = (bucket: string) => ({
    endpoint: s3.endpoint,
    region: 'us-east-1',
    accessKeyId: ACCESS_KEY_ID,
    secretAccessKey: SECRET_ACCESS_KEY,
    bucket,
    enabled: true,
    syncEnabled: true,
  });

  it('switching back to a bucket that holds an older copy uploads what it lacks and deletes nothing, across a restart', async () => {
    setActivePinia(createPinia());
    const vault = useVaultStore();
    const settings = useSettingsStore();
    await vault.setVaultRoot(await mkdtemp(join(host.dataHome, 'vault-')));
    await vault.createVault(PASSWORD);

    await settings.setS3Config(profile('first-bucket'));
    await vault.writeDocumentContent('early', 'Early', 'in both buckets');
    await vault.syncNow('manual');

    // The second bucket gets the vault, and a document the first one never saw.
    await settings.setS3Config({ bucket: 'second-bucket' });
    await vault.writeDocumentContent('later', 'Later', 'only in the second bucket');
    await vault.syncNow('manual');
    expect(Object.keys((await vault.readRemoteManifest())!.docs).sort()).toEqual(['early', 'later']);

    // Back to the first bucket while the vault is closed, as after a restart.
    await vault.lock();
    await settings.setS3Config({ bucket: 'first-bucket' });
    setActivePinia(createPinia());
    const reopened = useVaultStore();
    const reopenedSettings = useSettingsStore();
    await reopened.setVaultRoot(vault.vaultRoot);
    expect(await reopened.unlockVault(PASSWORD)).toBe(true);
    // Without the page's local storage here, the sealed credentials are not kept across the lock.
    await reopenedSettings.setS3Config(profile('first-bucket'));

    await reopened.syncNow('manual');
    expect(Object.keys(reopened.manifest!.docs).sort()).toEqual(['early', 'later']);
    expect(await reopened.readDocumentContent('later')).toBe('only in the second bucket');
    expect(Object.keys((await reopened.readRemoteManifest())!.docs).sort()).toEqual(['early', 'later']);
    await reopened.lock();
  }, 90_000);
});
