// What a restore takes from under a vault's prefix, and how the vaults of a
// bucket are told apart and ordered.
import { describe, expect, it } from 'vitest';
import {
  compareSummaries,
  isRestorableVaultId,
  restorableObjects,
  summarizeVault,
  vaultIdsOfPrefixes,
  type ListedObject,
} from './restorePlan';

const listed = (key: string, lastModified: string | null = '2024-03-07T10:00:00Z'): ListedObject => ({ key, size: 1, lastModified });

describe("a vault's own objects", () => {
  it('keeps configuration, manifest, documents, assets and workspace files, and nothing else', () => {
    const prefix = 'vaults/v1/';
    const keys = [
      'vault.json',
      'manifest.enc',
      'docs/d_a.enc',
      'trash/d_b.enc',
      'assets/img/one.png',
      'dev-workspace/meta.json',
      'dev-workspace/workspace.enc',
      // not the vault's:
      'docs/',
      'assets/',
      'assets/a/../b.png',
      'docs/d_a.enc.tmp.123',
      'docs/notes.txt',
      'docs/sub/d_c.enc',
      'versions/docs/a/1_dev_x.enc',
      'manifest.journal',
      'dev-workspace/other.json',
      'readme.txt',
      '',
    ].map((rest) => listed(`${prefix}${rest}`));
    keys.push(listed('vaults/v10/vault.json'), listed('vaults/v1/docs/d_a.enc'));

    expect(restorableObjects('v1', keys).map((object) => object.relativePath)).toEqual([
      'vault.json',
      'manifest.enc',
      'docs/d_a.enc',
      'trash/d_b.enc',
      'assets/img/one.png',
      'dev-workspace/meta.json',
      'dev-workspace/workspace.enc',
    ]);
  });

  it('counts them and takes the newest readable time', () => {
    const objects = restorableObjects('v1', [
      listed('vaults/v1/vault.json', '2024-03-01T00:00:00Z'),
      listed('vaults/v1/manifest.enc', '2024-03-09T12:00:00Z'),
      listed('vaults/v1/docs/d_x.enc', 'yesterday'),
    ]);
    expect(summarizeVault('v1', objects)).toEqual({ vaultId: 'v1', fileCount: 3, lastModified: Date.parse('2024-03-09T12:00:00Z') });
    expect(summarizeVault('v2', restorableObjects('v2', [listed('vaults/v2/vault.json', null)])).lastModified).toBeNull();
  });
});

describe('the vaults of a bucket', () => {
  it('are the first segments of the common prefixes, trimmed, each once', () => {
    expect(vaultIdsOfPrefixes(['vaults/a/', 'vaults/ b /', 'vaults//', 'other/c/', 'vaults/a/'])).toEqual(['a', 'b']);
  });

  it('only ids that can name a folder are taken', () => {
    expect(['3f1c-uuid', 'vault_2', 'a.b'].every(isRestorableVaultId)).toBe(true);
    expect(['..', '.hidden', 'a/b', 'a\\b', 'a b', ''].some(isRestorableVaultId)).toBe(false);
  });

  it('newer first when both have times that differ, otherwise by id', () => {
    const summaries = [
      { vaultId: 'b-old', fileCount: 1, lastModified: 1_000 },
      { vaultId: 'c-untimed', fileCount: 1, lastModified: null },
      { vaultId: 'a-new', fileCount: 1, lastModified: 2_000 },
    ];
    expect([...summaries].sort(compareSummaries).map((summary) => summary.vaultId)).toEqual(['a-new', 'b-old', 'c-untimed']);
    expect(compareSummaries(summaries[1]!, summaries[0]!)).toBeGreaterThan(0);
  });
});
