// A new vault in a folder of its own, created through the vault store over the
// real host commands of zarel-bridge: the start the stores' fixtures share.
import { mkdtemp } from 'node:fs/promises';
import { join } from 'node:path';
import { createPinia, setActivePinia } from 'pinia';
import { vi } from 'vitest';
import { startBridge, type BridgeProcess } from '../../runtime/testing/bridgeProcess';
import { anyFileContains } from '../../runtime/testing/fileScan';
import { useVaultStore } from '../vaultStore';

export interface BridgeVault {
  host: BridgeProcess;
  /** The vault folder, inside the bridge's data home. */
  folder: string;
  /** Whether any file below `folder` holds `text`, read once the bridge finished the writes it was asked for. */
  anyFileContains(folder: string, text: string): Promise<boolean>;
  stop(): Promise<void>;
}

/** Starts a bridge (with `env` added to its environment), makes it the page's host and creates a vault with `password`. */
export async function createBridgeVault(password: string, env: NodeJS.ProcessEnv = {}): Promise<BridgeVault> {
  const host = await startBridge(env);
  host.install();
  const folder = await mkdtemp(join(host.dataHome, 'vault-'));
  vi.spyOn(console, 'log').mockImplementation(() => {});
  setActivePinia(createPinia());
  const vault = useVaultStore();
  await vault.setVaultRoot(folder);
  await vault.createVault(password);
  return {
    host,
    folder,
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
