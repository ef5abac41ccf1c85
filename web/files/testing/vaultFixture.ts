// A new vault with its files store loaded, over the real host commands of
// zarel-bridge, for the files store's tests.
import { mkdtemp, readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { createPinia, setActivePinia } from 'pinia';
import { expect, vi } from 'vitest';
import { startBridge, type BridgeProcess } from '../../runtime/testing/bridgeProcess';
import { useVaultStore } from '../../vault/vaultStore';
import { useFilesStore } from '../filesStore';

export interface VaultFixture {
  host: BridgeProcess;
  /** The vault folder. */
  folder: string;
  stores(): { vault: ReturnType<typeof useVaultStore>; files: ReturnType<typeof useFilesStore> };
  /** Locks and unlocks again, and waits for the tree to come back. */
  relock(): Promise<void>;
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
  return {
    host,
    folder,
    stores,
    async relock() {
      const { vault: current, files } = stores();
      await current.lock();
      expect(await current.unlockVault(password)).toBe(true);
      await vi.waitFor(() => expect(files.files.length).toBeGreaterThan(0));
    },
    async stop() {
      host.uninstall();
      await host.stop();
    },
  };
}

export async function filesUnder(folder: string): Promise<string[]> {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true });
  return entries.filter((entry) => entry.isFile()).map((entry) => join(entry.parentPath, entry.name));
}

export async function anyFileContains(folder: string, text: string): Promise<boolean> {
  for (const path of await filesUnder(folder)) {
    if ((await readFile(path)).includes(Buffer.from(text))) return true;
  }
  return false;
}
