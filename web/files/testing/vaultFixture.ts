// A new vault with its files store loaded, over the real host commands of
// zarel-bridge, for the files store's tests. The tests of one file share it,
// so each starts from `reset()`: one that failed halfway (say, with the vault
// locked) does not take the next ones down with it.
import { mkdtemp } from 'node:fs/promises';
import { join } from 'node:path';
import { createPinia, setActivePinia } from 'pinia';
import { expect, vi } from 'vitest';
import { startBridge, type BridgeProcess } from '../../runtime/testing/bridgeProcess';
import { anyFileContains } from '../../runtime/testing/fileScan';
import { useVaultStore } from '../../vault/vaultStore';
import { useFilesStore } from '../filesStore';

export interface VaultFixture {
  host: BridgeProcess;
  /** The vault folder. */
  folder: string;
  stores(): { vault: ReturnType<typeof useVaultStore>; files: ReturnType<typeof useFilesStore> };
  /** Locks and unlocks again, and waits for the tree to come back. */
  relock(): Promise<void>;
  /** Unlocks the vault when a test left it locked, and lets every write asked for land. */
  reset(): Promise<void>;
  /** Whether any file below `folder` holds `text`, read once the bridge finished the writes it was asked for. */
  anyFileContains(folder: string, text: string): Promise<boolean>;
  stop(): Promise<void>;
}

export async function openVaultFixture(password: string): Promise<VaultFixture> {
  const host = await startBridge();
  host.install();
  const folder = await mkdtemp(join(host.dataHome, 'vault-'));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  setActivePinia(createPinia());
  const vault = useVaultStore();
  await vault.setVaultRoot(folder);
  await vault.createVault(password);
  await useFilesStore().init();
  const stores = () => ({ vault: useVaultStore(), files: useFilesStore() });

  async function unlock(): Promise<void> {
    const { vault: current, files } = stores();
    expect(await current.unlockVault(password)).toBe(true);
    await vi.waitFor(() => expect(files.files.length).toBeGreaterThan(0));
  }

  return {
    host,
    folder,
    stores,
    async relock() {
      await stores().vault.lock();
      await unlock();
    },
    async reset() {
      if (!stores().vault.isUnlocked) await unlock();
      await host.settled();
    },
    async anyFileContains(scanned, text) {
      await host.settled();
      return anyFileContains(scanned, text);
    },
    async stop() {
      host.uninstall();
      await host.stop();
    },
  };
}
