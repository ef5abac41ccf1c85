// The sample documents of a new vault are written one by one through the host
// while the user may already be working in the tree.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { bridgeMissing } from '../runtime/testing/bridgeProcess';
import { createBridgeVault, type BridgeVault } from '../vault/testing/bridgeVault';
import { useVaultStore } from '../vault/vaultStore';
import { NOTES } from './fileNodes';
import { useFilesStore } from './filesStore';

describe.skipIf(bridgeMissing)('the sample documents of a new vault', () => {
  let vault: BridgeVault;

  beforeAll(async () => {
    vault = await createBridgeVault('sample documents password');
  });

  afterAll(async () => {
    await vault?.stop();
  });

  it('leave a document the user opened while they were written current', async () => {
    const files = useFilesStore();
    // The welcome document's body waits until the user has opened their own.
    const store = useVaultStore();
    const write = store.writeDocumentContent.bind(store);
    let opened!: () => void;
    const userOpened = new Promise<void>((resolve) => (opened = resolve));
    vi.spyOn(store, 'writeDocumentContent').mockImplementation(async (...args) => {
      if (args[1] === '欢迎使用 Zarel') await userOpened;
      return write(...args);
    });
    const seeding = files.init();
    await vi.waitFor(() => expect(files.files.some((node) => node.parentId === NOTES)).toBe(true), { timeout: 20_000 });
    const own = await files.createFile('Written at once', NOTES);
    await files.setCurrentFile(own);
    opened();
    await seeding;
    expect(files.getChildrenByParentId(NOTES).map((node) => node.name)).toContain('欢迎使用 Zarel');
    expect(files.currentFile?.id).toBe(own.id);
  });
});
