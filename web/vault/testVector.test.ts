// The committed test vault, opened by the app's own stores over zarel-bridge:
// the format the app reads today is the format it wrote then. zarel-vault's
// tests read the same files (host/tests), so a change of either reader shows.
import { cp, mkdtemp } from 'node:fs/promises';
import { join } from 'node:path';
import { createPinia, setActivePinia } from 'pinia';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { toMarkdown } from '../editor/markdown/markdownExport';
import { useFilesStore } from '../files/filesStore';
import { bridgeMissing, startBridge, type BridgeProcess } from '../runtime/testing/bridgeProcess';
import { useWorkspaceStore } from '../workspace/workspaceStore';
import { readTestVectorExpectation, TEST_VECTOR_VAULT, type TestVectorExpectation } from './testing/testVector';
import { useVaultStore } from './vaultStore';

describe.skipIf(bridgeMissing)('the committed test vault', { timeout: 120_000 }, () => {
  let host: BridgeProcess;
  let expected: TestVectorExpectation;

  beforeAll(async () => {
    host = await startBridge();
    host.install();
    expected = await readTestVectorExpectation();
    vi.spyOn(console, 'log').mockImplementation(() => {});
  });

  afterAll(async () => {
    host?.uninstall();
    await host?.stop();
  });

  beforeEach(() => setActivePinia(createPinia()));

  /** A copy of the test vault, chosen as the vault: unlocking replays its journal and writes. */
  async function chosenCopy() {
    const folder = join(await mkdtemp(join(host.dataHome, 'copy-')), 'vault');
    await cp(TEST_VECTOR_VAULT, folder, { recursive: true });
    const vault = useVaultStore();
    await vault.setVaultRoot(folder);
    return vault;
  }

  it('opens with its password and shows every document, the tree and the workspace as written', async () => {
    const vault = await chosenCopy();
    expect(vault.vaultConfig?.vaultId).toBe(expected.vaultId);
    expect(await vault.unlockVault(`${expected.password}x`)).toBe(false);
    expect(await vault.unlockVault(expected.password)).toBe(true);

    const files = useFilesStore();
    await files.init();
    await vi.waitFor(() => expect(files.files.length).toBeGreaterThan(0));
    const names = new Map(files.files.map((node) => [node.id, node]));
    const treePath = (id: string) => {
      const path: string[] = [];
      for (let node = names.get(id); node; node = node.parentId ? names.get(node.parentId) : undefined) path.unshift(node.name);
      return path;
    };
    expect(Object.keys(vault.manifest!.docs).sort()).toEqual(expected.documents.map((document) => document.id).sort());
    for (const document of expected.documents) {
      expect(await vault.readDocumentContent(document.id), document.id).toBe(document.content);
      expect(toMarkdown(document.content)).toBe(document.markdown);
      expect(vault.manifest!.docs[document.id]!.deleted === true).toBe(document.deleted);
      expect(treePath(document.id)).toEqual(document.treePath);
    }

    for (const attachment of expected.attachments) {
      const opened = await vault.readAttachment(attachment.id);
      expect(opened.header).toMatchObject({ id: attachment.id, type: attachment.type, name: attachment.name });
      expect(Buffer.from(opened.content).toString('base64')).toBe(attachment.content);
    }

    const workspace = useWorkspaceStore();
    await workspace.init();
    type StoredItem = { id: string; fields: unknown };
    const data = expected.workspace.data as { projects: { id: string }[]; personalItems: StoredItem[]; projectItems: Record<string, StoredItem[]> };
    expect(workspace.projects.map((project) => project.id)).toEqual(data.projects.map((project) => project.id));
    expect(workspace.workspaceData.personalItems.map((item) => item.id)).toEqual(data.personalItems.map((item) => item.id));
    for (const [projectId, items] of Object.entries(data.projectItems)) {
      expect(workspace.workspaceData.projectItems[projectId]?.map((item) => item.fields)).toEqual(items.map((item) => item.fields));
    }
    await workspace.settle();
    await vault.lock();
  });

  it('opens with its recovery key as a user types it', async () => {
    const vault = await chosenCopy();
    expect(await vault.unlockWithRecoveryKey(`  ${expected.recoveryKey.toLowerCase()} `)).toBe(true);
    const [document] = expected.documents;
    expect(await vault.readDocumentContent(document!.id)).toBe(document!.content);
    await vault.lock();
  });
});
