// The manifest journal over the real host file commands: what a crash (the
// bridge killed with SIGKILL) leaves on disk, and what the next unlock makes
// of it.
import { readdir, readFile, stat } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { type BridgeProcess, bridgeMissing, startBridge } from '../../runtime/testing/bridgeProcess';
import { contentHash } from '../crypto/contentHash';
import { cryptoService } from '../crypto/cryptoService';
import type { Manifest, TreeNode } from '../layout/manifest';
import { MANIFEST_FILE, MANIFEST_JOURNAL_FILE } from '../layout/paths';
import type { VaultFiles } from './documentRepository';
import type { DocumentUpload } from './syncOutbox';
import { openFixture, type RepositoryFixture, type VaultFilesLayer } from './testing/repositoryFixture';

const hosts: BridgeProcess[] = [];

async function bridge(): Promise<BridgeProcess> {
  const host = await startBridge();
  hosts.push(host);
  host.install();
  return host;
}

afterAll(async () => {
  for (const host of hosts) await host.stop();
});

function node(id: string, name: string, parentId?: string): TreeNode {
  return { id, name, type: parentId ? 'file' : 'folder', path: name, createdAt: 'c', updatedAt: 'u', ...(parentId ? { parentId } : {}) };
}

async function manifestOnDisk(root: string, key: Uint8Array): Promise<Manifest> {
  const sealed = new Uint8Array(await readFile(join(root, MANIFEST_FILE)));
  return JSON.parse(new TextDecoder().decode(await cryptoService.decryptBytes(sealed, key))) as Manifest;
}

async function journalExists(root: string): Promise<boolean> {
  return (await readdir(root)).includes(MANIFEST_JOURNAL_FILE);
}

async function vaultFilesContain(root: string, text: string): Promise<boolean> {
  for (const entry of await readdir(root, { recursive: true, withFileTypes: true })) {
    if (entry.isFile() && (await readFile(join(entry.parentPath, entry.name))).includes(Buffer.from(text))) return true;
  }
  return false;
}

/** The next unlock after a crash: another bridge, and a repository that knows nothing but the folder and the key. */
/** A files layer whose journal writes never land once `hold` is called, as if the app died before them. */
function journalHolder() {
  let holding = false;
  const layer: VaultFilesLayer = (files) => ({
    ...files,
    writeBinaryBase64: (path, base64) =>
      holding && path === MANIFEST_JOURNAL_FILE ? new Promise<void>(() => {}) : files.writeBinaryBase64(path, base64),
  });
  return { layer, hold: () => (holding = true) };
}

async function unlockAfterCrash(crashed: BridgeProcess, fixture: RepositoryFixture) {
  await crashed.crash();
  fixture.abandon();
  await bridge();
  await runtimeBridge.vault.setRoot(fixture.root);
  return fixture.reopen();
}

describe.skipIf(bridgeMissing)('manifest journal', () => {
  it('repairs every change made after the last manifest save at the next unlock, and queues it for sync', async () => {
    const first = await bridge();
    const fixture = await openFixture(first);
    const { root, state, repository } = fixture;
    const key = state.masterKey!.slice();
    const folder = node('folder', 'Folder');
    await repository.writeDocumentContent('kept', 'Kept', 'kept body');
    await repository.writeDocumentContent('trashed', 'Trashed', 'to the trash');
    await repository.writeDocumentContent('purged', 'Purged', 'gone soon');
    await repository.updateIndex([folder, node('kept', 'Kept', 'folder'), node('trashed', 'Trashed', 'folder'), node('purged', 'Purged', 'folder')]);
    await repository.flushManifest();
    expect(await journalExists(root)).toBe(false);

    // From here on only the journal holds the changes: the app dies before the background save.
    const secret = 'renamed-title-7c1f';
    await repository.writeDocumentContent('kept', 'Kept', 'edited after the save');
    await repository.writeDocumentContent('created', 'New', 'written after the save');
    await repository.deleteDocument('trashed');
    await repository.purgeDocument('purged');
    await repository.updateIndex([folder, node('created', 'New', 'folder'), node('kept', secret, 'folder'), node('trashed', 'Trashed', 'folder')]);
    const expected = structuredClone(state.manifest!);

    const stale = await manifestOnDisk(root, key);
    expect(stale.docs.kept!.contentHash).toBe(await contentHash('kept body'));
    expect(stale.docs).not.toHaveProperty('created');
    expect(await journalExists(root)).toBe(true);
    expect(await vaultFilesContain(root, secret)).toBe(false);
    expect(await vaultFilesContain(root, 'edited after the save')).toBe(false);

    const reopened = await unlockAfterCrash(first, fixture);
    expect(reopened.manifest()).toEqual(expected);
    expect(expected.docs.kept).toMatchObject({ revision: stale.docs.kept!.revision + 1, contentHash: await contentHash('edited after the save') });
    await expect(reopened.readDocumentContent('kept')).resolves.toBe('edited after the save');
    await expect(reopened.readDocumentContent('created')).resolves.toBe('written after the save');
    await expect(reopened.readDocumentContent('trashed')).resolves.toBe('to the trash');

    // Queued for sync while the manifest loaded, before anything else could run.
    const uploads = reopened.outbox.flatMap((record) => (record.kind === 'upload' ? [record.upload as DocumentUpload] : []));
    expect(uploads.map((upload) => [upload.docId, upload.relativePath, upload.revision, upload.contentHash])).toEqual([
      ['kept', 'docs/d_kept.enc', expected.docs.kept!.revision, await contentHash('edited after the save')],
      ['created', 'docs/d_created.enc', expected.docs.created!.revision, await contentHash('written after the save')],
      ['trashed', 'trash/d_trashed.enc', expected.docs.trashed!.revision, await contentHash('to the trash')],
    ]);
    expect(reopened.outbox.filter((record) => record.kind !== 'upload')).toEqual([
      { kind: 'delete', relativePath: 'docs/d_trashed.enc' },
      { kind: 'delete', relativePath: 'docs/d_purged.enc' },
      { kind: 'manifest' },
    ]);

    // Saving the manifest takes the changes in and removes the journal.
    await reopened.flushManifest();
    expect(await manifestOnDisk(root, key)).toEqual(expected);
    expect(await journalExists(root)).toBe(false);
  });

  it('makes an entry of a write whose record never landed a new revision of what its file holds', async () => {
    // The journal write after the document write is held, as if the app died between the two.
    const journal = journalHolder();
    const first = await bridge();
    const fixture = await openFixture(first, journal.layer);
    await fixture.repository.writeDocumentContent('d', 't', 'acknowledged');
    const acknowledged = structuredClone(fixture.state.manifest!.docs.d!);
    journal.hold();
    void fixture.repository.writeDocumentContent('d', 't', 'never acknowledged');
    while (!(await vaultFilesContainDocument(fixture, 'd', 'never acknowledged'))) await new Promise((resolve) => setTimeout(resolve, 10));

    const reopened = await unlockAfterCrash(first, fixture);
    const entry = reopened.manifest()!.docs.d!;
    await expect(reopened.readDocumentContent('d')).resolves.toBe('never acknowledged');
    expect(entry).toMatchObject({ revision: acknowledged.revision + 1, parentRevisionId: acknowledged.revisionId, contentHash: await contentHash('never acknowledged') });
    expect(reopened.outbox[0]).toMatchObject({ kind: 'upload', upload: { docId: 'd', revision: entry.revision, contentHash: await contentHash('never acknowledged') } });
  });

  it('follows a file whose move to the trash landed while its record did not, and queues the move for sync', async () => {
    const journal = journalHolder();
    const first = await bridge();
    const fixture = await openFixture(first, journal.layer);
    await fixture.repository.writeDocumentContent('d', 't', 'moved body');
    await fixture.repository.flushManifest();
    const before = structuredClone(fixture.state.manifest!.docs.d!);
    journal.hold();
    void fixture.repository.deleteDocument('d');
    while (!(await runtimeBridge.vault.exists('trash/d_d.enc'))) await new Promise((resolve) => setTimeout(resolve, 10));

    const reopened = await unlockAfterCrash(first, fixture);
    expect(reopened.manifest()!.docs.d).toMatchObject({ file: 'docs/d_d.enc', revision: before.revision });
    await expect(reopened.readDocumentContent('d')).resolves.toBe('moved body');
    const entry = reopened.manifest()!.docs.d!;
    expect(entry).toMatchObject({ file: 'trash/d_d.enc', deleted: true, revision: before.revision + 1, parentRevisionId: before.revisionId });
    expect(reopened.outbox).toEqual([
      { kind: 'delete', relativePath: 'docs/d_d.enc' },
      { kind: 'upload', upload: expect.objectContaining({ docId: 'd', relativePath: 'trash/d_d.enc', revision: entry.revision, contentHash: await contentHash('moved body') }) },
      { kind: 'manifest' },
    ]);
  });

  it('records a write and the tree it carries in one journal write, and brings both back after a crash', async () => {
    let journalWrites = 0;
    const layer: VaultFilesLayer = (files) => ({
      ...files,
      writeBinaryBase64: (path, base64) => {
        if (path === MANIFEST_JOURNAL_FILE) journalWrites += 1;
        return files.writeBinaryBase64(path, base64);
      },
    });
    const first = await bridge();
    const fixture = await openFixture(first, layer);
    const { repository } = fixture;
    await repository.writeDocumentContent('d', 'Title', 'first');
    await repository.updateIndex([node('root', 'Root'), node('d', 'Title', 'root')]);
    await repository.flushManifest();

    // The tree is taken when the write is recorded: a rename made while the write waited is in it.
    let tree = [node('root', 'Root'), { ...node('d', 'Title', 'root'), updatedAt: 'edited' }];
    const write = repository.writeDocumentContent('d', 'Title', 'second', { tree: () => tree });
    tree = [node('root', 'Root'), { ...node('d', 'Renamed', 'root'), updatedAt: 'edited' }];
    journalWrites = 0;
    await write;
    expect(journalWrites).toBe(1);

    const reopened = await unlockAfterCrash(first, fixture);
    expect(reopened.manifest()!.nodes).toEqual(tree);
    await expect(reopened.readDocumentContent('d')).resolves.toBe('second');
  });

  it.each([
    ['before the new manifest landed', false],
    ['after the new manifest landed, before the journal was cut', true],
  ])('loses nothing when the app dies during a manifest save: %s', async (_case, manifestLands) => {
    let holdManifest = false;
    let holdJournal = false;
    const held: { manifest?: () => Promise<void> } = {};
    const layer: VaultFilesLayer = (files: VaultFiles) => ({
      ...files,
      writeBinaryBase64(path, base64) {
        if (holdManifest && path === MANIFEST_FILE) {
          return new Promise<void>((resolve, reject) => {
            held.manifest = () => files.writeBinaryBase64(path, base64).then(resolve, reject);
          });
        }
        if (holdJournal && path === MANIFEST_JOURNAL_FILE) return new Promise<void>(() => {});
        return files.writeBinaryBase64(path, base64);
      },
    });
    const first = await bridge();
    const fixture = await openFixture(first, layer);
    const { root, state, repository } = fixture;
    const key = state.masterKey!.slice();
    await repository.writeDocumentContent('before', 't', 'in the manifest being saved');
    holdManifest = true;
    void repository.flushManifest();
    while (!held.manifest) await new Promise((resolve) => setTimeout(resolve, 10));
    // Made while the manifest is on its way: in neither the old manifest nor the new one.
    await repository.writeDocumentContent('during', 't', 'after the save began');
    await repository.updateIndex([node('during', 'During', 'root'), node('root', 'Root')]);
    if (manifestLands) {
      holdJournal = true;
      await held.manifest();
      const landed = await manifestOnDisk(root, key);
      expect(Object.keys(landed.docs)).toEqual(['before']);
    }
    const expected = structuredClone(state.manifest!);

    const reopened = await unlockAfterCrash(first, fixture);
    expect(reopened.manifest()).toEqual(expected);
    await expect(reopened.readDocumentContent('before')).resolves.toBe('in the manifest being saved');
    await expect(reopened.readDocumentContent('during')).resolves.toBe('after the save began');
  });

  it('stays the size of the changes, not of the vault, and is removed once the manifest is saved', async () => {
    const fixture = await openFixture(await bridge());
    const { root, state, repository } = fixture;
    const manifest = state.manifest!;
    const template = structuredClone(await repository.ensureDocumentEntry('template'));
    for (let i = 0; i < 3000; i++) {
      manifest.docs[`filler-${i}`] = { ...template, file: `docs/d_filler-${i}.enc` };
      manifest.nodes.push(node(`filler-${i}`, `Document ${i}`, 'root'));
    }
    await repository.saveManifest({ queueRemote: false });
    const manifestBytes = (await stat(join(root, MANIFEST_FILE))).size;
    expect(await journalExists(root)).toBe(false);

    await repository.writeDocumentContent('d', 't', 'one edit');
    const afterWrite = (await stat(join(root, MANIFEST_JOURNAL_FILE))).size;
    await repository.updateIndex(manifest.nodes.map((item) => (item.id === 'filler-1500' ? { ...item, name: 'Renamed' } : item)));
    const afterRename = (await stat(join(root, MANIFEST_JOURNAL_FILE))).size;
    expect(manifestBytes).toBeGreaterThan(500_000);
    expect(afterWrite).toBeLessThan(2_000);
    expect(afterRename).toBeLessThan(2_000);

    await repository.flushManifest();
    expect(await journalExists(root)).toBe(false);
  });
});

/** Whether the document's file holds `content` (opened with its key from the manifest in memory). */
async function vaultFilesContainDocument(fixture: RepositoryFixture, id: string, content: string): Promise<boolean> {
  const key = await fixture.repository.getDocKey(id);
  const sealed = new Uint8Array(await readFile(join(fixture.root, fixture.state.manifest!.docs[id]!.file)));
  const record = JSON.parse(new TextDecoder().decode(await cryptoService.decryptBytes(sealed, key))) as { content: string };
  return record.content === content;
}
