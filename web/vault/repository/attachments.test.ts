// Attachments (pasted images) in a vault over the real host file commands (zarel-bridge).
import { copyFile, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type BridgeProcess, bridgeMissing, bridgeMissingReason, startBridge } from '../../runtime/testing/bridgeProcess';
import { cryptoService } from '../crypto/cryptoService';
import { attachmentFilePath } from '../layout/paths';
import { ATTACHMENT_MISMATCH, INVALID_ATTACHMENT, openAttachment, sealAttachment } from './attachmentFile';
import { openFixture } from './testing/repositoryFixture';

if (bridgeMissing) console.warn(`Skipping the attachment tests: ${bridgeMissingReason}`);

/** Recognisable bytes, as an image's would be: a PNG signature and a marker no sealed file can hold by chance. */
function imageBytes(marker: string): Uint8Array {
  const text = new TextEncoder().encode(marker.repeat(200));
  const bytes = new Uint8Array(8 + text.length);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  bytes.set(text, 8);
  return bytes;
}

describe('attachment files', () => {
  it('open under the master key only as the attachment they were sealed for', async () => {
    const masterKey = await cryptoService.generateKey();
    const content = imageBytes('pixel-');
    const sealed = await sealAttachment({ id: 'a', type: 'image/png', name: 'shot.png' }, content, masterKey);
    const opened = await openAttachment('a', sealed, masterKey);
    expect(opened.header).toEqual({ id: 'a', type: 'image/png', name: 'shot.png', size: content.length });
    expect(opened.content).toEqual(content);

    await expect(openAttachment('b', sealed, masterKey)).rejects.toThrow(ATTACHMENT_MISMATCH);
    await expect(openAttachment('a', sealed, await cryptoService.generateKey())).rejects.toThrow();
    const flipped = sealed.slice();
    flipped[flipped.length - 1]! ^= 1;
    await expect(openAttachment('a', flipped, masterKey)).rejects.toThrow();
    for (const broken of [sealed.subarray(0, 6), Uint8Array.from([...sealed.subarray(0, 4), 9, ...sealed.subarray(5)]), new Uint8Array(0)]) {
      await expect(openAttachment('a', broken, masterKey)).rejects.toThrow(INVALID_ATTACHMENT);
    }
  });
});

describe.skipIf(bridgeMissing)('attachments in a vault', () => {
  let host: BridgeProcess;

  beforeAll(async () => {
    host = await startBridge();
  });

  afterAll(async () => {
    await host?.stop();
  });

  it('are sealed in the vault folder, listed for sync, and read back after a restart', async () => {
    const { root, state, repository, outbox, reopen } = await openFixture(host);
    const content = imageBytes('zebra-image-bytes-');
    const id = await repository.createAttachment(content, 'image/png', 'zebra.png');

    const onDisk = new Uint8Array(await readFile(join(root, attachmentFilePath(id))));
    expect(Buffer.from(onDisk).includes(Buffer.from('zebra-image-bytes-'))).toBe(false);
    expect(Buffer.from(onDisk).includes(Buffer.from('zebra.png'))).toBe(false);
    expect(state.manifest!.assets[id]).toMatchObject({ file: attachmentFilePath(id), type: 'image/png', size: content.length });
    expect(outbox).toContainEqual({ kind: 'manifest' });

    // A restart before the background manifest save: the journal brings the entry back.
    const reopened = await reopen();
    expect(reopened.manifest()!.assets[id]).toMatchObject({ file: attachmentFilePath(id) });
    const opened = await reopened.readAttachment(id);
    expect(opened.content).toEqual(content);
    expect(opened.header.name).toBe('zebra.png');
  });

  it('refuse an id that is not one, and a file put in place of another attachment', async () => {
    const { root, repository } = await openFixture(host);
    await expect(repository.readAttachment('../manifest')).rejects.toThrow('Invalid attachment id');
    const first = await repository.createAttachment(imageBytes('first-'), 'image/png', 'first.png');
    const second = await repository.createAttachment(imageBytes('second-'), 'image/png', 'second.png');
    await copyFile(join(root, attachmentFilePath(second)), join(root, attachmentFilePath(first)));
    await expect(repository.readAttachment(first)).rejects.toThrow(ATTACHMENT_MISMATCH);
    await writeFile(join(root, attachmentFilePath(second)), 'not an attachment');
    await expect(repository.readAttachment(second)).rejects.toThrow(INVALID_ATTACHMENT);
  });
});
