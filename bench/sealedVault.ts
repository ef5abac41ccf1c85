// Writes vault files straight to disk, in the vault's format, the way another
// implementation of it would: sealed documents with their manifest entries,
// and the sealed manifest. Benchmarks use it to build large vaults quickly.
import { readFile, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { DesktopApp } from '../e2e/desktop/desktopApp';
import { contentHash } from '../web/vault/crypto/contentHash';
import { cryptoService } from '../web/vault/crypto/cryptoService';
import { createRevisionId, getDeviceId } from '../web/vault/layout/deviceId';
import type { DocumentEntry, Manifest } from '../web/vault/layout/manifest';
import { docFilePath, MANIFEST_FILE } from '../web/vault/layout/paths';

const encoder = new TextEncoder();

/**
 * The master key of the real app's unlocked vault (the page's stores set up by the page
 * prelude), then the vault locked: files written meanwhile are read at the next unlock.
 */
export async function masterKeyThenLock(app: DesktopApp): Promise<Uint8Array> {
  const hex = await app.evaluate<string>(`(async () => {
    const vault = __store('vault');
    const hex = [...vault.masterKey].map((byte) => byte.toString(16).padStart(2, '0')).join('');
    await vault.lock();
    return hex;
  })()`);
  return Uint8Array.from(Buffer.from(hex, 'hex'));
}

/**
 * Seals a document under a new key into "docs/", and gives its entry. `content` may be made
 * from the document's key, for content sealed inside it (secret chips).
 */
export async function writeSealedDocument(
  root: string,
  masterKey: Uint8Array,
  id: string,
  title: string,
  body: string | ((docKey: Uint8Array) => Promise<string>),
): Promise<DocumentEntry> {
  const now = Date.now();
  const docKey = await cryptoService.generateKey();
  try {
    const content = typeof body === 'string' ? body : await body(docKey);
    const record = { version: 1, meta: { title, createdAt: now, updatedAt: now }, content };
    await writeFile(join(root, docFilePath(id)), await cryptoService.encryptBytes(encoder.encode(JSON.stringify(record)), docKey));
    return {
      file: docFilePath(id),
      updatedAt: now,
      revision: 1,
      lastSyncedRevision: 0,
      revisionId: createRevisionId(now),
      contentHash: await contentHash(content),
      lastWriterDeviceId: getDeviceId(),
      docKeyEnc: Buffer.from(await cryptoService.encryptBytes(docKey, masterKey)).toString('base64'),
    };
  } finally {
    docKey.fill(0);
  }
}

export async function readSealedManifest(root: string, masterKey: Uint8Array): Promise<Manifest> {
  const sealed = new Uint8Array(await readFile(join(root, MANIFEST_FILE)));
  return JSON.parse(new TextDecoder().decode(await cryptoService.decryptBytes(sealed, masterKey))) as Manifest;
}

/** Seals and writes the manifest; gives the size of its plaintext in bytes. */
export async function writeSealedManifest(root: string, masterKey: Uint8Array, manifest: Manifest): Promise<number> {
  const plaintext = encoder.encode(JSON.stringify(manifest));
  await writeFile(join(root, MANIFEST_FILE), await cryptoService.encryptBytes(plaintext, masterKey));
  return plaintext.length;
}

export interface ExtraDocument {
  id: string;
  name: string;
  content: string;
}

/** What a vault is filled with: `folders` folders under the notes of `perFolder` documents each, then the extras. */
export interface VaultFilling {
  folders: number;
  perFolder: number;
  body(name: string, index: number): string;
  extras?: ExtraDocument[];
}

/**
 * Fills the open vault of the running app (its page prelude evaluated) as
 * another implementation would: locks it, taking its master key, writes the
 * sealed bodies, their entries and tree nodes straight to disk, then unlocks
 * with the password and waits for the tree. Gives the node count and the
 * manifest size.
 */
export async function fillVault(app: DesktopApp, vaultDir: string, password: string, filling: VaultFilling): Promise<{ nodes: number; manifestBytes: number }> {
  const masterKey = await masterKeyThenLock(app);
  try {
    const manifest = await readSealedManifest(vaultDir, masterKey);
    const now = new Date().toISOString();
    const place = (id: string, name: string, type: 'file' | 'folder', parentId: string, path: string) =>
      manifest.nodes.push({ id, name, type, parentId, path, createdAt: now, updatedAt: now });
    const addDocument = async (id: string, name: string, parentId: string, path: string, content: string) => {
      manifest.docs[id] = await writeSealedDocument(vaultDir, masterKey, id, name, content);
      place(id, name, 'file', parentId, path);
    };
    for (let f = 0; f < filling.folders; f++) {
      const folderId = `bench_folder_${f}`;
      const folderName = `Folder ${String(f).padStart(3, '0')}`;
      place(folderId, folderName, 'folder', 'root_notes', `/${folderName}`);
      for (let d = 0; d < filling.perFolder; d++) {
        const index = f * filling.perFolder + d;
        const name = `Document ${String(index).padStart(5, '0')}.md`;
        await addDocument(`bench_doc_${f}_${d}`, name, folderId, `/${folderName}/${name}`, filling.body(name, index));
      }
    }
    for (const extra of filling.extras ?? []) await addDocument(extra.id, extra.name, 'root_notes', `/${extra.name}`, extra.content);
    const manifestBytes = await writeSealedManifest(vaultDir, masterKey, manifest);
    const nodes = manifest.nodes.length;
    await app.evaluate(`(async () => {
      if (!(await __store('vault').unlockVault(${JSON.stringify(password)}))) throw new Error('the bench vault did not unlock');
      await __until(() => __store('files').files.length >= ${nodes});
      return true;
    })()`);
    return { nodes, manifestBytes };
  } finally {
    masterKey.fill(0);
  }
}
