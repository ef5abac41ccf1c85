// The sample documents a new vault starts with, over the real host commands of zarel-bridge.
import { afterAll, describe, expect, it } from 'vitest';
import { watch } from 'vue';
import { bridgeMissing } from '../runtime/testing/bridgeProcess';
import { createBridgeVault, type BridgeVault } from '../vault/testing/bridgeVault';
import { NOTES } from './fileNodes';
import { useFilesStore } from './filesStore';

describe.skipIf(bridgeMissing)('sample documents of a new vault', () => {
  let vault: BridgeVault | undefined;
  afterAll(async () => vault?.stop());

  // The tree shows each row as it lands; a user who opened the welcome row then typed into an
  // empty document, and the text the samples wrote next was lost under the editor's save.
  it('lists the welcome document with its text from the moment its row appears', async () => {
    vault = await createBridgeVault('sample documents password');
    const files = useFilesStore();
    const firstSeen: (string | undefined)[] = [];
    const stop = watch(
      () => files.files.find((node) => node.parentId === NOTES && node.type === 'file'),
      (node) => {
        if (node && firstSeen.length === 0) firstSeen.push(node.content);
      },
      { flush: 'sync' },
    );
    await files.init();
    stop();
    expect(firstSeen).toHaveLength(1);
    expect(firstSeen[0]).toContain('恢复密钥');
    expect(await files.loadContent(files.currentFile!.id)).toBe(firstSeen[0]);
  });
});
