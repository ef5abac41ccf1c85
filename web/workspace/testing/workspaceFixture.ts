// A new vault for the workspace store's tests, over the real host commands of
// zarel-bridge, with the host's dialogs answered from a file of the test's
// choosing. The tests of one file share it, so each starts from
// `openWorkspace()`: one that failed halfway (the vault locked, a workspace
// half-written) leaves nothing the next one sees.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, vi } from 'vitest';
import { createBridgeVault, type BridgeVault } from '../../vault/testing/bridgeVault';
import { useVaultStore } from '../../vault/vaultStore';
import { DEV_WORKSPACE_DIR } from '../storage/workspaceFiles';
import { useWorkspaceStore } from '../workspaceStore';

export interface WorkspaceStores {
  vault: ReturnType<typeof useVaultStore>;
  workspace: ReturnType<typeof useWorkspaceStore>;
}

export interface WorkspaceFixture extends BridgeVault {
  /** A folder of the test's own, outside the vault, for files the dialogs choose. */
  answersDir: string;
  /** Answers the host's next dialogs: a command's path, or null for a closed dialog. */
  answerDialogs(answers: Record<string, string | null>): Promise<void>;
  /** The vault unlocked, with a new empty workspace loaded once every write asked for has landed. */
  openWorkspace(): Promise<WorkspaceStores>;
  /** Locks and unlocks again, and loads the workspace anew. */
  relock(): Promise<void>;
  /** Whether any file of the vault holds `text`, read once the workspace and the bridge finished writing. */
  vaultHolds(text: string): Promise<boolean>;
}

export async function openWorkspaceFixture(password: string): Promise<WorkspaceFixture> {
  const answersDir = await mkdtemp(join(tmpdir(), 'zarel-answers-'));
  const answersFile = join(answersDir, 'answers.json');
  const base = await createBridgeVault(password, { ZAREL_DIALOG_ANSWERS: answersFile }).catch(async (error: unknown) => {
    await rm(answersDir, { recursive: true, force: true });
    throw error;
  });
  const stores = (): WorkspaceStores => ({ vault: useVaultStore(), workspace: useWorkspaceStore() });

  return {
    ...base,
    answersDir,
    answerDialogs: (answers) => writeFile(answersFile, JSON.stringify(answers)),
    async openWorkspace() {
      vi.spyOn(console, 'log').mockImplementation(() => {});
      const { vault, workspace } = stores();
      if (!vault.isUnlocked) expect(await vault.unlockVault(password)).toBe(true);
      await workspace.settle();
      await base.host.settled();
      await rm(join(base.folder, DEV_WORKSPACE_DIR), { recursive: true, force: true });
      await workspace.init();
      return { vault, workspace };
    },
    async relock() {
      const { vault, workspace } = stores();
      await vault.lock();
      expect(await vault.unlockVault(password)).toBe(true);
      await workspace.init();
    },
    async vaultHolds(text) {
      await useWorkspaceStore().settle();
      return base.anyFileContains(base.folder, text);
    },
    async stop() {
      await base.stop();
      await rm(answersDir, { recursive: true, force: true });
    },
  };
}
