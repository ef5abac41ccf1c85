// Restoring a vault from the bucket over the real host commands
// (zarel-bridge) against s3rver on loopback, with the fault proxy in front
// where a test needs failures: onto a fresh folder, over an old vault with an
// interrupted download and a retry, after a crash in the middle of the swap,
// and from a bucket with foreign objects, folder markers, revision copies and
// more than one page of objects.
import { mkdir, mkdtemp, readdir, readFile, writeFile } from 'node:fs/promises';
import { join, relative } from 'node:path';
import { createPinia, setActivePinia } from 'pinia';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startFaultProxy, type FaultProxy } from '../../e2e/s3/faultProxy';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, startS3Server, type S3Server } from '../../e2e/s3/s3Server';
import type { S3Config } from '../runtime/hostTypes';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { bridgeMissing, startBridge, type BridgeProcess } from '../runtime/testing/bridgeProcess';
import { parseVaultConfig, type VaultConfig } from '../vault/layout/vaultConfig';
import { useVaultStore } from '../vault/vaultStore';
import { defaultS3Profile, type S3Profile } from './s3Profile';
import { useSettingsStore } from './settingsStore';
import { createVaultRestore } from './vaultRestore';

const PASSWORD = 'restore me on another machine';
const BUCKET = 'restore-main';
const CROWDED_BUCKET = 'restore-crowded';
const DOCUMENTS: Record<string, string> = {
  alpha: '{"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"alpha"}]}]}',
  beta: 'second document',
  gamma: 'third, soon in the trash',
};

/** Every file under a folder that nothing writes into any more, by relative path. */
async function snapshot(folder: string): Promise<Map<string, string>> {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  const files = new Map<string, string>();
  for (const entry of entries.filter((e) => e.isFile())) {
    const path = join(entry.parentPath, entry.name);
    files.set(relative(folder, path), (await readFile(path)).toString('base64'));
  }
  return files;
}

describe.skipIf(bridgeMissing)('restoring a vault from the bucket', () => {
  let host: BridgeProcess;
  let s3: S3Server;
  let proxy: FaultProxy;
  let vaultId: string;

  const profile = (endpoint: string, bucket = BUCKET): S3Profile => ({
    ...defaultS3Profile(),
    endpoint,
    region: 'us-east-1',
    accessKeyId: ACCESS_KEY_ID,
    secretAccessKey: SECRET_ACCESS_KEY,
    bucket,
    enabled: true,
    syncEnabled: true,
  });

  const remoteBase64 = async (key: string, config: S3Config) => {
    const result = await runtimeBridge.s3.downloadFile(key, config);
    expect(result.success).toBe(true);
    return result.base64;
  };

  /** The restore over the bridge with short pauses between rounds, as the vault store builds it. */
  function restoreInto(folder: string, endpoint: string, bucket = BUCKET) {
    let config: VaultConfig | null = null;
    return createVaultRestore({
      host: () => runtimeBridge,
      vaultRoot: () => folder,
      profile: (overrides) => ({ ...profile(endpoint, bucket), ...overrides }),
      refreshVaultConfig: async () => {
        config = (await runtimeBridge.vault.exists('vault.json')) ? parseVaultConfig(await runtimeBridge.vault.readText('vault.json')) : null;
      },
      vaultConfig: () => config,
      retryDelaysMs: [20, 20],
    });
  }

  async function newFolder(name: string): Promise<string> {
    return mkdtemp(join(host.dataHome, `${name}-`));
  }

  beforeAll(async () => {
    [host, s3] = await Promise.all([startBridge(), startS3Server([BUCKET, CROWDED_BUCKET])]);
    proxy = await startFaultProxy(s3.port);
    host.install();

    // The vault of the first machine, uploaded whole: live documents and one in the trash.
    setActivePinia(createPinia());
    const vault = useVaultStore();
    await vault.setVaultRoot(await newFolder('source'));
    await vault.createVault(PASSWORD);
    for (const [id, text] of Object.entries(DOCUMENTS)) await vault.writeDocumentContent(id, id, text);
    await vault.deleteDocument('gamma');
    await useSettingsStore().setS3Config(profile(s3.endpoint));
    await vault.uploadAllToS3();
    vaultId = vault.vaultConfig!.vaultId;
    await vault.lock();
  }, 120_000);

  beforeEach(() => {
    for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
  });

  afterAll(async () => {
    host?.uninstall();
    await Promise.all([host?.stop(), s3?.stop(), proxy?.stop()]);
  });

  it('onto a fresh folder: the sealed files as the bucket holds them, locked, and every document reads', async () => {
    setActivePinia(createPinia());
    const vault = useVaultStore();
    const folder = await newFolder('fresh');
    await vault.setVaultRoot(folder);
    await vault.restoreVaultFromS3(` ${vaultId} `, profile(s3.endpoint));

    expect(vault.vaultConfig?.vaultId).toBe(vaultId);
    expect(vault.isUnlocked).toBe(false);
    expect(vault.restoreProgress).toMatchObject({ active: false, currentFile: '' });
    expect(vault.restoreProgress.completedFiles).toBe(vault.restoreProgress.totalFiles);

    const restored = await snapshot(folder);
    const listed = await runtimeBridge.s3.listFiles(`vaults/${vaultId}/`, profile(s3.endpoint));
    const own = listed.files.map((file) => file.key!).filter((key) => !key.includes('/versions/') && !key.includes('/devices/'));
    // The vault's own objects, and the marker that has the first sync check each document against its entry.
    expect([...restored.keys()].sort()).toEqual([...own.map((key) => key.slice(`vaults/${vaultId}/`.length)), 'sync/restored.json'].sort());
    for (const key of own) {
      expect(restored.get(key.slice(`vaults/${vaultId}/`.length)), key).toBe(await remoteBase64(key, profile(s3.endpoint)));
    }
    for (const directory of ['docs', 'assets', 'trash', 'locks']) expect(await runtimeBridge.vault.exists(directory)).toBe(true);

    expect(await vault.unlockVault(PASSWORD)).toBe(true);
    for (const [id, text] of Object.entries(DOCUMENTS)) expect(await vault.readDocumentContent(id)).toBe(text);
    expect(vault.manifest!.docs.gamma!.deleted).toBe(true);
    await vault.lock();
  }, 60_000);

  it('an interrupted download leaves the old vault as it was; each object is retried and a retry completes', async () => {
    // An older vault lives in the folder, beside a file of the user's own.
    setActivePinia(createPinia());
    const vault = useVaultStore();
    const folder = await newFolder('old-vault');
    await vault.setVaultRoot(folder);
    await vault.createVault('the old password');
    await vault.writeDocumentContent('old', 'old', 'kept until the restore succeeds');
    await vault.lock();
    await writeFile(join(folder, 'my notes.txt'), 'not the vault’s');
    await mkdir(join(folder, 'photos'));
    await writeFile(join(folder, 'photos', 'cat.jpg'), 'meow');
    const before = await snapshot(folder);

    const restore = restoreInto(folder, proxy.endpoint);
    const betaDownload = (request: { method: string; url: string }) => request.method === 'GET' && request.url.includes('/docs/d_beta.enc');
    // Failing every attempt of every round, until the outage ends.
    let outage = true;
    proxy.inject((request) => outage && betaDownload(request), Array.from({ length: 100 }, () => ({ kind: 'status' as const, status: 503 })));
    await expect(restore.restoreVaultFromS3(vaultId)).rejects.toThrow('Failed to download remote file: docs/d_beta.enc');
    outage = false;
    expect(await snapshot(folder)).toEqual(before);
    expect(restore.restoreProgress.active).toBe(false);

    // Failures that outlast one round of the host's attempts, not two: the object's second round brings it.
    proxy.inject(betaDownload, Array.from({ length: 5 }, () => ({ kind: 'drop' as const })));
    proxy.seen.length = 0;
    await restore.restoreVaultFromS3(vaultId);
    expect(proxy.seen.filter(betaDownload).length).toBeGreaterThanOrEqual(6);

    const after = await snapshot(folder);
    expect(after.get('my notes.txt')).toBe(before.get('my notes.txt'));
    expect(after.get('photos/cat.jpg')).toBe(before.get('photos/cat.jpg'));
    expect([...after.keys()].some((path) => path.startsWith('.restore-tmp'))).toBe(false);
    // The old vault's files are kept aside, not deleted.
    expect([...after.keys()].filter((path) => path.includes('d_old'))).toEqual([expect.stringMatching(/^backups\/restore-\d+\/docs\/d_old\.enc$/)]);
    expect(parseVaultConfig(await readFile(join(folder, 'vault.json'), 'utf8')).vaultId).toBe(vaultId);

    setActivePinia(createPinia());
    const reopened = useVaultStore();
    await reopened.setVaultRoot(folder);
    expect(await reopened.unlockVault(PASSWORD)).toBe(true);
    expect(await reopened.readDocumentContent('beta')).toBe(DOCUMENTS.beta);
    await reopened.lock();
  }, 90_000);

  /** A folder holding an old vault with one document, and every file it holds. */
  async function oldVault(name: string): Promise<{ folder: string; before: Map<string, string> }> {
    setActivePinia(createPinia());
    const vault = useVaultStore();
    const folder = await newFolder(name);
    await vault.setVaultRoot(folder);
    await vault.createVault('the old password');
    await vault.writeDocumentContent('old', 'old', 'the old vault');
    await vault.lock();
    return { folder, before: await snapshot(folder) };
  }

  it('a restore cut off while it swapped the entries is rolled back at the next start', async () => {
    const { folder, before } = await oldVault('crashed-start');
    const files = runtimeBridge.vault;
    await files.mkdir('.restore-tmp/.previous');
    await files.writeText('.restore-tmp/.previous/.phase', 'aside');
    await files.rename('docs', '.restore-tmp/.previous/docs');
    await files.rename('vault.json', '.restore-tmp/.previous/vault.json');

    setActivePinia(createPinia());
    const started = useVaultStore();
    await started.init();
    expect(await snapshot(folder)).toEqual(before);
    expect(started.vaultConfig).not.toBeNull();
    expect(await started.unlockVault('the old password')).toBe(true);
    expect(await started.readDocumentContent('old')).toBe('the old vault');
    await started.lock();
  }, 90_000);

  it('a restore cut off while it swapped the entries is rolled back by the next one before anything else', async () => {
    const { folder, before } = await oldVault('crashed');

    // As a crash would leave it: every old entry aside, and a new "vault.json" and "docs" moved in.
    const files = runtimeBridge.vault;
    await files.mkdir('.restore-tmp/.previous');
    await files.writeText('.restore-tmp/.previous/.phase', 'in');
    for (const entry of ['vault.json', 'manifest.enc', 'manifest.journal', 'docs', 'assets', 'trash', 'locks', 'dev-workspace']) {
      if (await files.exists(entry)) await files.rename(entry, `.restore-tmp/.previous/${entry}`);
    }
    await files.writeText('vault.json', '{"version":1,"vaultId":"half-restored"}');
    await files.mkdir('docs');
    await files.writeText('docs/d_new.enc', 'new');

    // The next restore cannot download anything, but first puts the old vault back.
    const restore = restoreInto(folder, proxy.endpoint);
    let outage = true;
    const configDownload = (request: { method: string; url: string }) => outage && request.method === 'GET' && request.url.includes('/vault.json');
    proxy.inject(configDownload, Array.from({ length: 100 }, () => ({ kind: 'reset' as const })));
    await expect(restore.restoreVaultFromS3(vaultId)).rejects.toThrow('Failed to download remote vault config');
    outage = false;
    expect(await snapshot(folder)).toEqual(before);
    for (const directory of ['assets', 'trash', 'locks']) expect(await files.exists(directory)).toBe(true);
  }, 90_000);

  describe('a bucket that holds more than the vault', () => {
    const crowded = () => profile(proxy.endpoint, CROWDED_BUCKET);
    const FILLER = 1_005;

    beforeAll(async () => {
      const direct = profile(s3.endpoint, CROWDED_BUCKET);
      const put = (key: string, base64 = 'AA==') => runtimeBridge.s3.upload({ name: 'x', type: 'application/octet-stream', key, buffer: base64 }, direct);
      // Another vault, older; a file beside the vaults.
      await put('vaults/an-older-vault/vault.json');
      await put('vaults/readme.txt');
      const source = await runtimeBridge.s3.listFiles(`vaults/${vaultId}/`, profile(s3.endpoint));
      for (const file of source.files) await put(file.key!, await remoteBase64(file.key!, profile(s3.endpoint)));
      const prefix = `vaults/${vaultId}/`;
      await Promise.all([
        put(`${prefix}docs/`),
        put(`${prefix}assets/`),
        put(`${prefix}assets/diagram.png`, 'iVBORw0='),
        put(`${prefix}random/notes.txt`),
        put(`${prefix}backup.zip`),
        ...Array.from({ length: 30 }, (_, i) => put(`${prefix}versions/docs/alpha/${1_700_000_000_000 + i}_dev_${i}.enc`)),
      ]);
      const filler = Array.from({ length: FILLER }, (_, i) => `${prefix}docs/d_filler-${String(i).padStart(4, '0')}.enc`);
      for (let start = 0; start < filler.length; start += 100) await Promise.all(filler.slice(start, start + 100).map((key) => put(key)));
    }, 120_000);

    it('lists its vaults by delimiter, newest first, counting only what a restore would bring', async () => {
      const restore = restoreInto(await newFolder('unused'), proxy.endpoint, CROWDED_BUCKET);
      proxy.seen.length = 0;
      const vaults = await restore.listRemoteVaultIds(crowded());
      const own = Object.keys(DOCUMENTS).length + 2 + 1 + FILLER;
      expect(vaults).toEqual([
        { vaultId, fileCount: own, lastModified: expect.any(Number) },
        { vaultId: 'an-older-vault', fileCount: 1, lastModified: expect.any(Number) },
      ]);
      const listings = proxy.seen.map((request) => new URL(request.url, 'http://x').searchParams);
      expect(listings.filter((query) => query.get('prefix') === 'vaults/')).toHaveLength(1);
      expect(listings.find((query) => query.get('prefix') === 'vaults/')?.get('delimiter')).toBe('/');
      // The revision copies are never walked.
      expect(listings.some((query) => (query.get('prefix') ?? '').includes('versions'))).toBe(false);
      expect(listings.every((query) => query.get('prefix') !== `vaults/${vaultId}/` || query.get('delimiter') === '/')).toBe(true);
    }, 60_000);

    it('restores the vault without foreign objects, folder markers or revision copies, every page of it', async () => {
      const folder = await newFolder('crowded');
      await runtimeBridge.vault.setRoot(folder);
      const restore = restoreInto(folder, proxy.endpoint, CROWDED_BUCKET);
      await restore.restoreVaultFromS3(vaultId);
      const restored = [...(await snapshot(folder)).keys()];
      expect(restored.filter((path) => path.startsWith('docs/d_filler-'))).toHaveLength(FILLER);
      expect(restored).toContain('assets/diagram.png');
      expect(restored.filter((path) => /^(versions|random|backup)/.test(path) || path.startsWith('.restore-tmp'))).toEqual([]);
      expect(restore.restoreProgress.totalFiles).toBe(Object.keys(DOCUMENTS).length + 2 + 1 + FILLER);
    }, 120_000);
  });
});
