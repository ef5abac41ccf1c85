// A new vault with its files store loaded, over the real host commands of
// zarel-bridge, for the files store's tests. The tests of one file share it,
// so each starts from `reset()`: one that failed halfway (say, with the vault
// locked) does not take the next ones down with it.
import { expect, vi } from 'vitest';
import { createBridgeVault, type BridgeVault } from '../../vault/testing/bridgeVault';
import { useVaultStore } from '../../vault/vaultStore';
import { useFilesStore } from '../filesStore';

export interface VaultFixture extends BridgeVault {
  stores(): { vault: ReturnType<typeof useVaultStore>; files: ReturnType<typeof useFilesStore> };
  /** Locks and unlocks again, and waits for the tree to come back. */
  relock(): Promise<void>;
  /** Unlocks the vault when a test left it locked, and lets every write asked for land. */
  reset(): Promise<void>;
}

export async function openVaultFixture(password: string): Promise<VaultFixture> {
  const base = await createBridgeVault(password);
  await useFilesStore().init();
  const stores = () => ({ vault: useVaultStore(), files: useFilesStore() });

  async function unlock(): Promise<void> {
    const { vault, files } = stores();
    expect(await vault.unlockVault(password)).toBe(true);
    await vi.waitFor(() => expect(files.files.length).toBeGreaterThan(0));
  }

  return {
    ...base,
    stores,
    async relock() {
      await stores().vault.lock();
      await unlock();
    },
    async reset() {
      if (!stores().vault.isUnlocked) await unlock();
      await base.host.settled();
    },
  };
}
