// The document repository against the real host file commands (zarel-bridge).
import { lstat, readdir, readFile, rename, rm, symlink, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { type BridgeProcess, bridgeMissing, bridgeMissingReason, startBridge } from '../../runtime/testing/bridgeProcess';
import { contentHash } from '../crypto/contentHash';
import { cryptoService } from '../crypto/cryptoService';
import { defaultEmptyManifest, type TreeNode } from '../layout/manifest';
import { createDocumentRepository } from './documentRepository';
import type { DocumentUpload } from './syncOutbox';
import { openFixture, type OutboxRecord, type RepositoryFixture } from './testing/repositoryFixture';

if (bridgeMissing) console.warn(`Skipping the document repository tests: ${bridgeMissingReason}`);

async function filesUnder(dir: string): Promise<string[]> {
  const entries = await readdir(dir, { recursive: true, withFileTypes: true });
  return entries.filter((entry) => entry.isFile()).map((entry) => join(entry.parentPath, entry.name));
}

function documentUploads(outbox: OutboxRecord[]): DocumentUpload[] {
  return outbox.flatMap((record) => (record.kind === 'upload' && 'docId' in record.upload ? [record.upload] : []));
}

/** Opens a file of the vault folder with a key, as stored JSON. */
async function openFile(root: string, path: string, key: Uint8Array): Promise<unknown> {
  const sealed = await readFile(join(root, path));
  return JSON.parse(new TextDecoder().decode(await cryptoService.decryptBytes(new Uint8Array(sealed), key)));
}

describe.skipIf(bridgeMissing)('document repository', () => {
  let host: BridgeProcess;
  let vault: RepositoryFixture;

  beforeAll(async () => {
    host = await startBridge();
  });

  afterAll(async () => {
    await host?.stop();
  });

  async function freshVault(): Promise<RepositoryFixture> {
    vault = await openFixture(host);
    return vault;
  }

  describe('writing and reading', () => {
    it('seals a document on disk and reads it back with a raised revision', async () => {
      const { root, state, repository, reopen, outbox } = await freshVault();
      const marker = 'plaintext-marker-7f3a';
      await repository.writeDocumentContent('doc-1', `Title ${marker}`, `{"text":"${marker}"}`);

      const entry = state.manifest!.docs['doc-1']!;
      expect(entry).toMatchObject({ file: 'docs/d_doc-1.enc', revision: 2, lastSyncedRevision: 0, deleted: false });
      expect(entry.contentHash).toBe(await contentHash(`{"text":"${marker}"}`));
      await expect(repository.readDocumentContent('doc-1')).resolves.toBe(`{"text":"${marker}"}`);
      for (const file of await filesUnder(root)) {
        expect((await readFile(file)).includes(Buffer.from(marker)), file).toBe(false);
      }
      const reopened = await reopen();
      await expect(reopened.readDocumentContent('doc-1')).resolves.toBe(`{"text":"${marker}"}`);

      // The first write of a new document: revision 2, made from the revision of its creation.
      const [upload] = documentUploads(outbox);
      expect(upload).toMatchObject({ docId: 'doc-1', revision: 2, contentHash: entry.contentHash, relativePath: 'docs/d_doc-1.enc' });
      expect(upload!.baseRevisionId).toBe(entry.parentRevisionId);
      expect(upload!.baseRevisionId).not.toBe(entry.revisionId);
      expect(outbox.at(-1)).toEqual({ kind: 'manifest' });
    });

    it('keeps revision ids when asked and takes a given parent revision', async () => {
      const { state, repository } = await freshVault();
      await repository.writeDocumentContent('d', 't', 'one');
      const first = { ...state.manifest!.docs.d! };
      await repository.writeDocumentContent('d', 't', 'two', { preserveRevisionId: true });
      expect(state.manifest!.docs.d).toMatchObject({ revision: 3, revisionId: first.revisionId });
      await repository.writeDocumentContent('d', 't', 'three', { parentRevisionId: 'remote:rev', queueRemote: false });
      expect(state.manifest!.docs.d).toMatchObject({ revision: 4, parentRevisionId: 'remote:rev' });
    });

    it('reads an unknown document as empty text and creates an entry with its file when asked', async () => {
      const { root, state, repository, outbox } = await freshVault();
      outbox.length = 0;
      await expect(repository.readDocumentContent('nobody')).resolves.toBe('');
      const entry = await repository.ensureDocumentEntry('new-doc');
      expect(entry).toMatchObject({ revision: 1, lastSyncedRevision: 0, contentHash: await contentHash('') });
      const key = await repository.getDocKey('new-doc');
      expect(await openFile(root, entry.file, key)).toMatchObject({ version: 1, meta: { title: '' }, content: '' });
      expect(state.manifest!.docs['new-doc']).toBe(entry);
      expect(outbox.map((record) => record.kind)).toEqual(['upload', 'manifest']);
      await expect(repository.ensureDocumentEntry('new-doc')).resolves.toBe(entry);
    });

    it('gives concurrent callers one key and one entry for a new document', async () => {
      const { repository, reopen } = await freshVault();
      await Promise.all([
        repository.ensureDocumentEntry('twin'),
        repository.ensureDocumentEntry('twin'),
        repository.writeDocumentContent('twin', 't', 'body'),
      ]);
      await expect((await reopen()).readDocumentContent('twin')).resolves.toBe('body');
    });

    it('hands out document keys the caller may zero without harm', async () => {
      const { repository } = await freshVault();
      await repository.writeDocumentContent('d', 't', 'body');
      const key = await repository.getDocKey('d');
      key.fill(0);
      await expect(repository.readDocumentContent('d')).resolves.toBe('body');
      await repository.writeDocumentContent('d', 't', 'again');
      await expect(repository.readDocumentContent('d')).resolves.toBe('again');
    });

    it('copies a document with an empty title', async () => {
      const { root, state, repository } = await freshVault();
      await repository.writeDocumentContent('source', 'Source title', 'shared body');
      await repository.copyDocument('source', 'copy');
      const record = await openFile(root, state.manifest!.docs.copy!.file, await repository.getDocKey('copy'));
      expect(record).toMatchObject({ meta: { title: '' }, content: 'shared body' });
      expect(record).not.toHaveProperty('meta.createdAt');
    });

    it('overwrites a damaged document file', async () => {
      const { root, repository } = await freshVault();
      await repository.writeDocumentContent('d', 't', 'before');
      await writeFile(join(root, 'docs/d_d.enc'), Buffer.from('not sealed at all, long enough to pass'));
      await expect(repository.readDocumentContent('d')).rejects.toThrow();
      await repository.writeDocumentContent('d', 't', 'after');
      await expect(repository.readDocumentContent('d')).resolves.toBe('after');
    });
  });

  describe('write order', () => {
    it('applies a burst of writes of one document in the order issued, each based on the one before', async () => {
      const { state, repository, outbox, reopen } = await freshVault();
      const bodies = Array.from({ length: 25 }, (_, i) => `body ${i}`);
      await Promise.all(bodies.map((body) => repository.writeDocumentContent('d', 't', body)));

      const uploads = documentUploads(outbox);
      expect(uploads.map((upload) => upload.contentHash)).toEqual(await Promise.all(bodies.map((body) => contentHash(body))));
      expect(uploads.map((upload) => upload.revision)).toEqual(bodies.map((_, i) => i + 2));
      for (let i = 1; i < uploads.length; i++) expect(uploads[i]!.baseRevisionId).toBe(uploads[i - 1]!.revisionId);
      expect(state.manifest!.docs.d!.revision).toBe(26);
      await expect((await reopen()).readDocumentContent('d')).resolves.toBe('body 24');
    });

    it('gives each write its own outcome and goes on after a failure', async () => {
      const { repository } = await freshVault();
      const unserialisable = 1n as unknown as string;
      const outcomes = await Promise.allSettled([
        repository.writeDocumentContent('d', 't', 'first'),
        repository.writeDocumentContent('d', 't', unserialisable),
        repository.writeDocumentContent('d', 't', 'third'),
      ]);
      expect(outcomes.map((outcome) => outcome.status)).toEqual(['fulfilled', 'rejected', 'fulfilled']);
      await expect(repository.readDocumentContent('d')).resolves.toBe('third');
    });
  });

  describe('trash', () => {
    it('moves a document to the trash once however often it is deleted', async () => {
      const { root, state, repository, outbox } = await freshVault();
      await repository.writeDocumentContent('d', 't', 'body');
      outbox.length = 0;
      await repository.deleteDocument('d');
      await repository.deleteDocument('d');
      expect(state.manifest!.docs.d).toMatchObject({ file: 'trash/d_d.enc', deleted: true, revision: 4 });
      expect(state.manifest!.docs.d!.deletedAt).toEqual(expect.any(Number));
      expect(outbox.filter((record) => record.kind === 'delete')).toEqual([{ kind: 'delete', relativePath: 'docs/d_d.enc' }]);
      const uploads = documentUploads(outbox);
      const bodyHash = await contentHash('body');
      expect(uploads.map((upload) => [upload.relativePath, upload.contentHash, upload.revision])).toEqual([
        ['trash/d_d.enc', bodyHash, 3],
        ['trash/d_d.enc', bodyHash, 4],
      ]);
      expect(await filesUnder(join(root, 'trash'))).toEqual([join(root, 'trash/d_d.enc')]);
      await expect(runtimeBridge.vault.exists('docs/d_d.enc')).resolves.toBe(false);
      await expect(repository.readDocumentContent('d')).resolves.toBe('body');
    });

    it('keeps a document in the trash when it is saved there', async () => {
      const { state, repository } = await freshVault();
      await repository.writeDocumentContent('d', 't', 'body');
      await repository.deleteDocument('d');
      await repository.writeDocumentContent('d', 't', 'late autosave');
      expect(state.manifest!.docs.d).toMatchObject({ file: 'trash/d_d.enc', deleted: true });
      await expect(runtimeBridge.vault.exists('docs/d_d.enc')).resolves.toBe(false);
      await expect(repository.readDocumentContent('d')).resolves.toBe('late autosave');
    });

    it('restores a document to its place', async () => {
      const { state, repository } = await freshVault();
      await repository.writeDocumentContent('d', 't', 'body');
      await repository.deleteDocument('d');
      await repository.restoreDocument('d');
      const entry = state.manifest!.docs.d!;
      expect(entry).toMatchObject({ file: 'docs/d_d.enc', deleted: false, revision: 4 });
      expect(entry).not.toHaveProperty('deletedAt');
      await expect(runtimeBridge.vault.exists('trash/d_d.enc')).resolves.toBe(false);
      await expect(repository.readDocumentContent('d')).resolves.toBe('body');
    });

    it('purges a document for good, and does nothing for an unknown one', async () => {
      const { state, repository, outbox, reopen } = await freshVault();
      await repository.writeDocumentContent('d', 't', 'body');
      await repository.deleteDocument('d');
      outbox.length = 0;
      await repository.purgeDocument('d');
      await repository.purgeDocument('never-there');
      expect(state.manifest!.docs).toEqual({});
      await expect(runtimeBridge.vault.exists('trash/d_d.enc')).resolves.toBe(false);
      expect(outbox).toEqual([{ kind: 'delete', relativePath: 'trash/d_d.enc' }, { kind: 'manifest' }]);
      await expect(repository.getDocKey('d')).rejects.toThrow('Document not found in manifest');
      expect((await reopen()).manifest()!.docs).toEqual({});
    });

    it('runs a delete queued behind writes after them, so no file is left at the old path', async () => {
      const { repository } = await freshVault();
      const writes = Array.from({ length: 5 }, (_, i) => repository.writeDocumentContent('d', 't', `v${i}`));
      await Promise.all([...writes, repository.deleteDocument('d')]);
      await expect(runtimeBridge.vault.exists('docs/d_d.enc')).resolves.toBe(false);
      await expect(repository.readDocumentContent('d')).resolves.toBe('v4');
    });
  });

  describe('manifest', () => {
    it('starts an empty manifest when the vault has none, saves it and queues it', async () => {
      const { state, outbox } = await freshVault();
      expect(state.manifest).toMatchObject({ version: 1, schemaVersion: 2, docs: {}, nodes: [] });
      await expect(runtimeBridge.vault.exists('manifest.enc')).resolves.toBe(true);
      expect(outbox).toEqual([{ kind: 'manifest' }]);
    });

    it('upgrades a schema-1 manifest after keeping its bytes verbatim, without queueing the rewrite', async () => {
      const { root, state } = await freshVault();
      const key = state.masterKey!;
      const old = { version: 1, schemaVersion: 1, deviceId: 'old-device', docs: { a: { file: 'docs/d_a.enc', revision: 3 } }, nodes: 'broken' };
      const oldBytes = await cryptoService.encryptBytes(new TextEncoder().encode(JSON.stringify(old)), key);
      await writeFile(join(root, 'manifest.enc'), oldBytes);

      const outbox: OutboxRecord[] = [];
      const reloaded = createDocumentRepository({
        outbox: () => ({
          enqueueUpload: (upload) => void outbox.push({ kind: 'upload', upload }),
          enqueueDelete: (relativePath) => void outbox.push({ kind: 'delete', relativePath }),
          enqueueManifest: () => void outbox.push({ kind: 'manifest' }),
        }),
        vaultRoot: () => root,
        masterKey: () => key,
        config: () => null,
        setConfig: () => {},
        manifest: () => state.manifest,
        setManifest: (manifest) => (state.manifest = manifest),
      });
      await reloaded.loadManifest();

      const backups = await readdir(join(root, 'backups'));
      expect(backups).toEqual([expect.stringMatching(/^manifest-v1-\d+\.enc$/)]);
      expect(new Uint8Array(await readFile(join(root, 'backups', backups[0]!)))).toEqual(oldBytes);
      const stored = await openFile(root, 'manifest.enc', key);
      expect(stored).toMatchObject({ schemaVersion: 2, deviceId: 'old-device', nodes: [], docs: { a: { revisionId: 'legacy:a:3' } } });
      expect(state.manifest).toEqual(stored);
      expect(outbox).toEqual([]);
    });

    it('a reload after the manifest was replaced from outside keeps both the changes not saved yet and the file that came in', async () => {
      const { root, state, repository } = await freshVault();
      await repository.writeDocumentContent('saved', 't', 'saved');
      await repository.flushManifest();
      const incoming = (await openFile(root, 'manifest.enc', state.masterKey!)) as { nodes: TreeNode[] };
      await repository.writeDocumentContent('pending', 't', 'not saved into manifest.enc yet');
      // Another program (a folder-sync tool) puts a manifest with a new node in place.
      incoming.nodes.push({ id: 'from-outside', name: 'From outside', type: 'folder', path: 'From outside', createdAt: 'x', updatedAt: 'x' });
      await writeFile(join(root, 'manifest.enc'), await cryptoService.encryptBytes(new TextEncoder().encode(JSON.stringify(incoming)), state.masterKey!));
      await repository.loadManifest();
      expect(Object.keys(state.manifest!.docs).sort()).toEqual(['pending', 'saved']);
      expect(state.manifest!.nodes.map((node) => node.id)).toEqual(['from-outside']);
      expect(await openFile(root, 'manifest.enc', state.masterKey!)).toMatchObject({ docs: { pending: {}, saved: {} }, nodes: [{ id: 'from-outside' }] });
    });

    it('refuses a manifest of another version', async () => {
      const { root, state, repository } = await freshVault();
      const sealed = await cryptoService.encryptBytes(new TextEncoder().encode('{"version":2}'), state.masterKey!);
      await writeFile(join(root, 'manifest.enc'), sealed);
      await expect(repository.loadManifest()).rejects.toThrow(new Error('Unsupported manifest version: 2'));
      await expect(repository.parseManifestBase64(Buffer.from(sealed).toString('base64'))).rejects.toThrow(
        'Unsupported manifest version: 2',
      );
    });

    it('round-trips the sealed manifest for remote storage', async () => {
      const { state, repository } = await freshVault();
      await repository.writeDocumentContent('d', 't', 'body');
      await expect(repository.parseManifestBase64(await repository.serializeManifest())).resolves.toEqual(state.manifest);
    });

    it('stores the tree and keeps the expanded folders unless given', async () => {
      const { repository, reopen } = await freshVault();
      const node: TreeNode = { id: 'n', name: 'Notes', type: 'folder', path: 'Notes', createdAt: 'x', updatedAt: 'x' };
      await repository.updateIndex([node], ['n']);
      await repository.updateIndex([node, { ...node, id: 'm' }]);
      expect((await reopen()).manifest()).toMatchObject({ nodes: [{ id: 'n' }, { id: 'm' }], expandedFolders: ['n'] });
    });
  });

  describe('a manifest that was never loaded is never saved', () => {
    /** The documents the next unlock with `key` shows. */
    async function storedDocIds(fixture: RepositoryFixture, key: Uint8Array): Promise<string[]> {
      return Object.keys((await fixture.reopen(key)).manifest()!.docs);
    }

    it('refuses to write the tree over the stored manifest before it is loaded', async () => {
      const fixture = await freshVault();
      const key = fixture.state.masterKey!.slice();
      await fixture.repository.writeDocumentContent('d', 't', 'body');
      // A new session with the key set but the manifest not (yet, or no longer) loaded.
      await fixture.lock();
      fixture.state.masterKey = key.slice();
      await expect(fixture.repository.updateIndex([])).rejects.toThrow('Manifest not loaded');
      fixture.state.manifest = defaultEmptyManifest();
      await expect(fixture.repository.saveManifest()).rejects.toThrow('Manifest not loaded');
      await expect(fixture.repository.updateIndex([])).rejects.toThrow('Manifest not loaded');
      expect(await storedDocIds(fixture, key)).toEqual(['d']);
    });

    it('stays refused after a failed load', async () => {
      const fixture = await freshVault();
      const key = fixture.state.masterKey!.slice();
      await fixture.repository.writeDocumentContent('d', 't', 'body');
      fixture.state.masterKey = await cryptoService.generateKey();
      await expect(fixture.repository.loadManifest()).rejects.toThrow('ciphertext cannot be decrypted');
      await expect(fixture.repository.updateIndex([])).rejects.toThrow('Manifest not loaded');
      await expect(fixture.repository.saveManifest()).rejects.toThrow('Manifest not loaded');
      expect(await storedDocIds(fixture, key)).toEqual(['d']);
    });

    it('never replaces a manifest it cannot read with an empty one', async () => {
      const fixture = await freshVault();
      const key = fixture.state.masterKey!.slice();
      await fixture.repository.writeDocumentContent('d', 't', 'body');
      // Saved first: a reload would otherwise save the pending change over whatever is there.
      await fixture.repository.flushManifest();
      // A manifest whose details cannot be read (here a link to itself) looks
      // absent to an existence check, but it is not a missing file.
      const manifest = join(fixture.root, 'manifest.enc');
      await rename(manifest, join(fixture.root, 'manifest.keep'));
      await symlink('manifest.enc', manifest);
      await expect(fixture.repository.loadManifest()).rejects.toThrow('(os error 40)');
      await expect(fixture.repository.updateIndex([])).rejects.toThrow('Manifest not loaded');
      expect((await lstat(manifest)).isSymbolicLink()).toBe(true);
      await rm(manifest);
      await rename(join(fixture.root, 'manifest.keep'), manifest);
      expect(await storedDocIds(fixture, key)).toEqual(['d']);
    });

    it('saves a new vault manifest once it is started empty', async () => {
      const fixture = await freshVault();
      await fixture.lock();
      fixture.state.masterKey = await cryptoService.generateKey();
      fixture.repository.startEmptyManifest();
      await fixture.repository.saveManifest();
      expect(await storedDocIds(fixture, fixture.state.masterKey)).toEqual([]);
    });
  });

  describe('locking', () => {
    it('lets a burst of writes finish under their own keys when the lock settles them', async () => {
      const fixture = await freshVault();
      const { repository } = fixture;
      const ids = Array.from({ length: 12 }, (_, i) => `doc-${i}`);
      const rounds = 4;
      const writes: Promise<void>[] = [];
      let locked: Promise<void> | undefined;
      for (let round = 0; round < rounds; round++) {
        for (const id of ids) writes.push(repository.writeDocumentContent(id, id, `${id} round ${round}`));
        // The lock arrives while the first writes are on their way to disk.
        if (round === 1) locked = writes[3]!.then(() => fixture.lock());
      }
      const outcomes = await Promise.allSettled(writes);
      await locked;
      expect(outcomes.every((outcome) => outcome.status === 'fulfilled')).toBe(true);
      await expect(repository.writeDocumentContent('doc-0', 't', 'after lock')).rejects.toThrow('Vault is locked');

      const reopened = await fixture.reopen();
      for (const id of ids) await expect(reopened.readDocumentContent(id)).resolves.toBe(`${id} round ${rounds - 1}`);
    });

    it('never seals under a dropped key when keys are dropped without waiting', async () => {
      const fixture = await freshVault();
      const { repository, state } = fixture;
      const ids = Array.from({ length: 12 }, (_, i) => `doc-${i}`);
      const written = new Set(['']);
      const writes: Promise<void>[] = [];
      for (let round = 0; round < 4; round++) {
        for (const id of ids) {
          written.add(`${id} ${round}`);
          writes.push(repository.writeDocumentContent(id, id, `${id} ${round}`));
        }
      }
      await writes[5];
      repository.dropKeys();
      state.masterKey!.fill(0);
      const outcomes = await Promise.allSettled(writes);
      const failures = outcomes.flatMap((outcome) => (outcome.status === 'rejected' ? [String(outcome.reason)] : []));
      expect(failures.length).toBeGreaterThan(0);
      expect(new Set(failures)).toEqual(new Set(['Error: Vault is locked']));

      const reopened = await fixture.reopen();
      for (const id of Object.keys(fixture.state.manifest!.docs)) {
        expect(written).toContain(await reopened.readDocumentContent(id));
      }
    });
  });

  describe('plain files and configuration', () => {
    it('writes text under a new folder and queues its upload', async () => {
      const { root, repository, outbox } = await freshVault();
      outbox.length = 0;
      await repository.writeVaultText('dev-workspace/meta.json', '{"a":1}', { flush: 'debounced' });
      await repository.writeVaultText('dev-workspace/local.json', '{}', { queueRemote: false });
      await expect(readFile(join(root, 'dev-workspace/meta.json'), 'utf8')).resolves.toBe('{"a":1}');
      expect(outbox).toEqual([
        {
          kind: 'upload',
          upload: {
            relativePath: 'dev-workspace/meta.json',
            contentHash: await contentHash('{"a":1}'),
            flush: 'debounced',
          },
        },
      ]);
      expect(repository.wasRecentlyWrittenLocally('dev-workspace\\meta.json')).toBe(true);
      expect(repository.wasRecentlyWrittenLocally('dev-workspace/other.json')).toBe(false);
    });

    it('writes, reads back and refuses configurations', async () => {
      const { root, state, repository } = await freshVault();
      await repository.refreshVaultConfig();
      expect(state.config).toBeNull();
      const config = {
        version: 1,
        vaultId: 'v',
        kdf: { alg: 'argon2id' as const, salt: '00'.repeat(16), params: { memory: 8, iterations: 1, parallelism: 1 } },
        crypto: { alg: 'XChaCha20-Poly1305' },
        createdAt: 1,
      };
      await repository.writeVaultConfig(config);
      expect(state.config).toBe(config);
      const text = await readFile(join(root, 'vault.json'), 'utf8');
      expect(text).toBe(JSON.stringify(config, null, 2));
      state.config = null;
      await repository.refreshVaultConfig();
      expect(state.config).toEqual(config);
      await writeFile(join(root, 'vault.json'), JSON.stringify({ ...config, version: 3 }));
      await expect(repository.refreshVaultConfig()).rejects.toThrow('Unsupported vault config version: 3');
    });
  });

  describe('errors', () => {
    it.each([
      ['serializeManifest', 'Vault is locked', (f: RepositoryFixture) => f.repository.serializeManifest()],
      ['saveManifest', 'Vault is locked', (f: RepositoryFixture) => f.repository.saveManifest()],
      ['ensureDocumentEntry', 'Vault is locked', (f: RepositoryFixture) => f.repository.ensureDocumentEntry('d')],
      ['getDocKey', 'Vault is locked', (f: RepositoryFixture) => f.repository.getDocKey('d')],
      ['readDocumentContent', 'Vault is locked', (f: RepositoryFixture) => f.repository.readDocumentContent('d')],
      ['writeDocumentContent', 'Vault is locked', (f: RepositoryFixture) => f.repository.writeDocumentContent('d', 't', 'c')],
      ['deleteDocument', 'Vault is locked', (f: RepositoryFixture) => f.repository.deleteDocument('d')],
      ['restoreDocument', 'Vault is locked', (f: RepositoryFixture) => f.repository.restoreDocument('d')],
      ['purgeDocument', 'Vault is locked', (f: RepositoryFixture) => f.repository.purgeDocument('d')],
      ['copyDocument', 'Vault is locked', (f: RepositoryFixture) => f.repository.copyDocument('d', 'e')],
      ['updateIndex', 'Vault is locked', (f: RepositoryFixture) => f.repository.updateIndex([])],
      ['loadManifest', 'No master key', (f: RepositoryFixture) => f.repository.loadManifest()],
      ['parseManifestBase64', 'No master key', (f: RepositoryFixture) => f.repository.parseManifestBase64('AA==')],
      ['writeVaultConfig', 'Vault config unavailable', (f: RepositoryFixture) => f.repository.writeVaultConfig()],
    ])('%s while locked fails with "%s"', async (_name, message, run) => {
      const fixture = await freshVault();
      await fixture.lock();
      await expect(run(fixture)).rejects.toThrow(new Error(message));
    });

    it('never puts decrypted text into the error of a record that is not JSON', async () => {
      const { root, repository } = await freshVault();
      await repository.writeDocumentContent('d', 't', 'body');
      const secret = 'secret-plaintext-4e2a not json';
      const sealed = await cryptoService.encryptBytes(new TextEncoder().encode(secret), await repository.getDocKey('d'));
      await writeFile(join(root, 'docs/d_d.enc'), sealed);
      await expect(repository.readDocumentContent('d')).rejects.toThrow(new Error('Decrypted data is not valid JSON'));
    });

    it('names the missing pieces', async () => {
      const { state, repository } = await freshVault();
      await expect(repository.getDocKey('unknown')).rejects.toThrow(new Error('Document not found in manifest'));
      state.vaultRoot = null;
      await expect(repository.writeVaultText('a.txt', 'x')).rejects.toThrow(new Error('Vault root unavailable'));
      await repository.refreshVaultConfig();
      expect(state.config).toBeNull();
    });
  });
});
