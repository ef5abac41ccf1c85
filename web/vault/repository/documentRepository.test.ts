// The document repository against the real host file commands (zarel-bridge).
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type BridgeProcess, bridgeMissing, bridgeMissingReason, startBridge } from '../../runtime/testing/bridgeProcess';
import { openFixture } from './testing/repositoryFixture';

if (bridgeMissing) console.warn(`Skipping the document repository tests: ${bridgeMissingReason}`);

async function filesUnder(dir: string): Promise<string[]> {
  const entries = await readdir(dir, { recursive: true, withFileTypes: true });
  return entries.filter((entry) => entry.isFile()).map((entry) => join(entry.parentPath, entry.name));
}

describe.skipIf(bridgeMissing)('document repository', () => {
  let host: BridgeProcess;

  beforeAll(async () => {
    host = await startBridge();
  });

  afterAll(async () => {
    await host?.stop();
  });

  it('writes a document sealed on disk and reads it back with a raised revision', async () => {
    const { root, state, repository, reopen } = await openFixture(host);
    const marker = 'plaintext-marker-7f3a';
    await repository.writeDocumentContent('doc-1', `Title ${marker}`, `{"text":"${marker}"}`);
    const entry = state.manifest!.docs['doc-1']!;
    expect(entry.revision).toBe(2);
    expect(entry.file).toBe('docs/d_doc-1.enc');
    await expect(repository.readDocumentContent('doc-1')).resolves.toBe(`{"text":"${marker}"}`);

    for (const file of await filesUnder(root)) {
      expect((await readFile(file)).includes(Buffer.from(marker)), file).toBe(false);
    }
    const reopened = await reopen();
    await expect(reopened.readDocumentContent('doc-1')).resolves.toBe(`{"text":"${marker}"}`);
  });
});
