// Attachments (pasted images) in a vault over the real host file commands (zarel-bridge).
import { access, copyFile, readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type BridgeProcess, bridgeMissing, bridgeMissingReason, startBridge } from '../../runtime/testing/bridgeProcess';
import { cryptoService } from '../crypto/cryptoService';
import { attachmentFilePath, attachmentSrc } from '../layout/paths';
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

  it('go with the purge of the last document that names them, and stay while another one does', async () => {
    const { root, state, repository, outbox, reopen } = await openFixture(host);
    const onDisk = (id: string) => access(join(root, attachmentFilePath(id))).then(() => true, () => false);
    const image = (id: string) => `<p>text</p><img src="${attachmentSrc(id)}">`;
    const own = await repository.createAttachment(imageBytes('own-'), 'image/png', 'own.png');
    const shared = await repository.createAttachment(imageBytes('shared-'), 'image/png', 'shared.png');
    const unnamed = await repository.createAttachment(imageBytes('unnamed-'), 'image/png', 'unnamed.png');
    await repository.writeDocumentContent('purged', 'Purged', image(own) + image(shared));
    // The other document names the shared image in its Markdown form, and from the trash.
    await repository.writeDocumentContent('other', 'Other', `![shot](${attachmentSrc(shared)})`);
    await repository.deleteDocument('other');
    await repository.deleteDocument('purged');
    outbox.length = 0;

    await repository.purgeDocument('purged');
    expect(state.manifest!.assets[own]).toBeUndefined();
    expect(await onDisk(own)).toBe(false);
    expect(outbox).toContainEqual({ kind: 'manifest' });
    for (const kept of [shared, unnamed]) {
      expect(state.manifest!.assets[kept], kept).toBeDefined();
      expect(await onDisk(kept), kept).toBe(true);
    }
    // The removal is in the journal: a restart before the manifest save does not bring the entry back.
    const reopened = await reopen();
    expect(Object.keys(reopened.manifest()!.assets).sort()).toEqual([shared, unnamed].sort());

    await reopened.purgeDocument('other');
    expect(reopened.manifest()!.assets[shared]).toBeUndefined();
    expect(await onDisk(shared)).toBe(false);
    // An attachment no purged document named is not the purge's to remove.
    expect(await onDisk(unnamed)).toBe(true);
  });

  it('stay when a document that might name them cannot be read', async () => {
    const { root, state, repository } = await openFixture(host);
    const id = await repository.createAttachment(imageBytes('kept-'), 'image/png', 'kept.png');
    await repository.writeDocumentContent('purged', 'Purged', `<img src="${attachmentSrc(id)}">`);
    await repository.writeDocumentContent('damaged', 'Damaged', 'whatever it said');
    await writeFile(join(root, state.manifest!.docs['damaged']!.file), 'not a sealed document');
    await repository.purgeDocument('purged');
    expect(state.manifest!.docs['purged']).toBeUndefined();
    expect(state.manifest!.assets[id]).toBeDefined();
    expect((await repository.readAttachment(id)).header.name).toBe('kept.png');
  });
});
