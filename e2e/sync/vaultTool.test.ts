// zarel-vault on what sync leaves behind: two devices' vault folders, with
// the ledger and the conflicts each keeps, and a copy of the bucket with its
// revision copies and device records. Each checks clean, and the version a
// conflict's resolution dropped is in the export.
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { readExport, runVaultTool } from '../../web/vault/testing/vaultTool';
import { converge, useSyncServer } from './syncFixture';

const startPair = useSyncServer();
// The copies of the devices' vaults open with it (deviceMain.ts wraps their master key under it).
const PASSWORD = 'synced vault copy';
const BASE = 'alpha\nbravo\ncharlie\n';

describe('zarel-vault on synced vaults', () => {
  const folders: string[] = [];
  afterAll(async () => {
    for (const folder of folders) await rm(folder, { recursive: true, force: true });
  });

  it('checks both devices and the bucket clean, and exports what a resolution dropped', async () => {
    const { a, b } = await startPair();
    await a.write('shared', BASE, 'Shared');
    await a.write('gone', 'purged soon\n', 'Gone');
    await a.flush();
    await b.syncNow();
    await a.call('purge', { id: 'gone' });
    await a.write('shared', BASE.replace('bravo', 'from A'));
    await b.write('shared', BASE.replace('bravo', 'from B'));
    await a.flush();
    await b.syncNow();
    await b.call('resolve', { id: 'shared', choice: 'remote' });
    await converge(a, b);

    const work = await mkdtemp(join(tmpdir(), 'zarel-tool-synced-'));
    folders.push(work);
    const copies = { a: join(work, 'device-a'), b: join(work, 'device-b'), bucket: join(work, 'bucket') };
    await a.call('copyVault', { to: copies.a, password: PASSWORD });
    await b.call('copyVault', { to: copies.b, password: PASSWORD });
    expect(await a.call('copyBucket', { to: copies.bucket, password: PASSWORD })).toBeGreaterThan(0);

    for (const [name, folder] of Object.entries(copies)) {
      const check = await runVaultTool(['check', '--password-fd', '3', folder], PASSWORD);
      expect(check.status, `${name}: ${check.stdout}${check.stderr}`).toBe(0);
      expect(check.stdout, name).toMatch(/files? of sync/);
      // The bucket still holds the revision copies of the purged document (sync leaves them to the retention rule).
      const warnings = check.stdout.split('\n').filter((line) => line.startsWith('warning:'));
      const expected = name === 'bucket' ? warnings.filter((line) => line.startsWith('warning: versions/docs/gone/')) : [];
      expect(warnings, name).toEqual(expected);
    }
    const bucket = await runVaultTool(['info', copies.bucket]);
    expect(bucket.stdout).toMatch(/Bucket copy: +\d+ revision copies, 2 device records/);

    const out = join(work, 'export-b');
    const exported = await runVaultTool(['export', '--yes', '--password-fd', '3', copies.b, out], PASSWORD);
    expect(exported.status, exported.stderr).toBe(0);
    expect([...(await readExport(out)).values()].map((document) => document.text)).toContain(BASE.replace('bravo', 'from A'));
    const index = JSON.parse(await readFile(join(out, 'index.json'), 'utf8')) as { syncVersions: string[] };
    const kept = JSON.parse(await readFile(join(out, index.syncVersions[0]!), 'utf8')) as { dropped: { value: unknown }[] };
    expect(kept.dropped.map((version) => version.value)).toContain(BASE.replace('bravo', 'from B'));
  });
});
