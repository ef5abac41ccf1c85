// Prints document repository figures through zarel-bridge for vaults of 100,
// 1,000 and 10,000 documents: loading the manifest as an unlock does after
// the key derivation, and writing a 4 KB document, with where the time goes.
import { mkdir, mkdtemp, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { runtimeBridge } from '../web/runtime/runtimeBridge';
import { startBridge } from '../web/runtime/testing/bridgeProcess';
import { contentHash } from '../web/vault/crypto/contentHash';
import { cryptoService } from '../web/vault/crypto/cryptoService';
import { createRevisionId, getDeviceId } from '../web/vault/layout/deviceId';
import { defaultEmptyManifest, type DocumentEntry, type Manifest, type TreeNode } from '../web/vault/layout/manifest';
import { docFilePath } from '../web/vault/layout/paths';
import { createDocumentRepository } from '../web/vault/repository/documentRepository';

const SIZES = (process.env.BENCH_SIZES ?? "100,1000,10000").split(",").map(Number);
const LOAD_RUNS = 7;
const WRITE_RUNS = 21;
const DOC_BYTES = 4096;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

function report(label: string, value: string): void {
  console.log(`${label.padEnd(64)} ${value}`);
}

async function timed(run: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await run();
  return performance.now() - start;
}

const encoder = new TextEncoder();

/** A vault folder with `count` sealed documents, each in the tree, written straight to disk. */
async function buildVault(root: string, masterKey: Uint8Array, count: number): Promise<void> {
  await mkdir(join(root, 'docs'), { recursive: true });
  const manifest: Manifest = defaultEmptyManifest();
  const now = Date.now();
  const iso = new Date(now).toISOString();
  const emptyHash = await contentHash('');
  const folder: TreeNode = { id: 'notes', name: 'Notes', type: 'folder', path: 'Notes', createdAt: iso, updatedAt: iso };
  manifest.nodes.push(folder);
  for (let i = 0; i < count; i++) {
    const id = crypto.randomUUID();
    const docKey = await cryptoService.generateKey();
    const record = { version: 1, meta: { title: '', createdAt: now, updatedAt: now }, content: '' };
    await writeFile(join(root, docFilePath(id)), await cryptoService.encryptBytes(encoder.encode(JSON.stringify(record)), docKey));
    const entry: DocumentEntry = {
      file: docFilePath(id),
      updatedAt: now,
      revision: 1,
      lastSyncedRevision: 0,
      revisionId: createRevisionId(now),
      contentHash: emptyHash,
      lastWriterDeviceId: getDeviceId(),
      docKeyEnc: Buffer.from(await cryptoService.encryptBytes(docKey, masterKey)).toString('base64'),
    };
    docKey.fill(0);
    manifest.docs[id] = entry;
    manifest.nodes.push({ id, name: `Document ${i}`, type: 'file', parentId: 'notes', path: `Notes/Document ${i}`, createdAt: iso, updatedAt: iso });
  }
  const plaintext = encoder.encode(JSON.stringify(manifest));
  await writeFile(join(root, 'manifest.enc'), await cryptoService.encryptBytes(plaintext, masterKey));
  report(`  manifest plaintext (${count} documents)`, `${(plaintext.length / 1024 / 1024).toFixed(2)} MiB`);
}

function openRepository(root: string, masterKey: Uint8Array) {
  const state: { manifest: Manifest | null } = { manifest: null };
  const repository = createDocumentRepository({
    vaultRoot: () => root,
    masterKey: () => masterKey,
    config: () => null,
    setConfig: () => {},
    manifest: () => state.manifest,
    setManifest: (manifest) => (state.manifest = manifest),
  });
  return { repository, state };
}

async function benchSize(dataHome: string, count: number): Promise<void> {
  console.log(`${count} documents`);
  const root = await mkdtemp(join(dataHome, `vault-${count}-`));
  const masterKey = await cryptoService.generateKey();
  await buildVault(root, masterKey, count);
  await runtimeBridge.vault.setRoot(root);

  const loads: number[] = [];
  for (let run = 0; run < LOAD_RUNS; run++) {
    loads.push(await timed(() => openRepository(root, masterKey).repository.loadManifest()));
  }
  report('  unlock without key derivation (load + open manifest), median', `${median(loads).toFixed(1)} ms`);

  const { repository, state } = openRepository(root, masterKey);
  await repository.loadManifest();
  const ids = Object.keys(state.manifest!.docs);
  const body = 'x'.repeat(DOC_BYTES);
  const writes: number[] = [];
  const saves: number[] = [];
  const fileWrites: number[] = [];
  for (let run = 0; run < WRITE_RUNS; run++) {
    const id = ids[run % ids.length]!;
    writes.push(await timed(() => repository.writeDocumentContent(id, 'Title', `${body}${run}`)));
    saves.push(await timed(() => repository.saveManifest({ queueRemote: false })));
    const sealed = Buffer.from(await cryptoService.encryptBytes(encoder.encode(body), masterKey)).toString('base64');
    fileWrites.push(await timed(() => runtimeBridge.vault.writeBinaryBase64('bench.bin', sealed)));
  }
  report('  writeDocumentContent of a 4 KB document, median', `${median(writes).toFixed(1)} ms`);
  report('    of which: one manifest save (seal + write), median', `${median(saves).toFixed(1)} ms`);
  report('    of which: one 4 KB host file write round trip, median', `${median(fileWrites).toFixed(2)} ms`);
  masterKey.fill(0);
}

const host = await startBridge();
try {
  host.install();
  for (const count of SIZES) await benchSize(host.dataHome, count);
} finally {
  await host.stop();
}
