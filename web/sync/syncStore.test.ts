// The sync store over a real vault, through the host commands of zarel-bridge.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { bridgeMissing } from '../runtime/testing/bridgeProcess';
import { openVaultFixture, type VaultFixture } from '../files/testing/vaultFixture';
import { useSyncStore } from './syncStore';

describe.skipIf(bridgeMissing)('sync store', () => {
  let fixture: VaultFixture;

  beforeAll(async () => {
    fixture = await openVaultFixture('sync store password');
  });

  afterAll(async () => {
    await fixture?.stop();
  });

  it('keeps the document the user opened while a sync read the tree again, with its content', async () => {
    const { files } = fixture.stores();
    const documents = files.files.filter((node) => node.type === 'file');
    const [before, chosen] = [documents[0]!, documents.find((node) => node.id !== documents[0]!.id)!];
    await files.setCurrentFile(before);

    const refreshed = useSyncStore().refreshKeepingCurrent();
    await files.setCurrentFile(chosen);
    await refreshed;
    expect(files.currentFile?.id).toBe(chosen.id);
    expect(files.currentFile?.content).toBe(await files.loadContent(chosen.id));
  });
});
