// Prints document repository figures through zarel-bridge for vaults of 100,
// 1,000 and 10,000 documents: loading the manifest as an unlock does after
// the key derivation, with where the time goes, and writing a 4 KB document
// (alone, and with the tree the files store stores with it), with the
// requests and bytes one edit sends to the host; and purging a document,
// without images and with one that no other document shows (the purge then
// reads the other documents to see whether any still shows it).
import { mkdir, mkdtemp } from 'node:fs/promises';
import { join } from 'node:path';
import { runtimeBridge } from '../web/runtime/runtimeBridge';
import { startBridge } from '../web/runtime/testing/bridgeProcess';
import { cryptoService } from '../web/vault/crypto/cryptoService';
import { checkManifestVersion, defaultEmptyManifest, normalizeManifest, type Manifest } from '../web/vault/layout/manifest';
import { MANIFEST_FILE } from '../web/vault/layout/paths';
import { utf8Text } from '../web/vault/repository/codec';
import { createDocumentRepository, type VaultFiles } from '../web/vault/repository/documentRepository';
import { createBaseline } from '../web/vault/repository/manifestChanges';
import { writeSealedDocument, writeSealedManifest } from './sealedVault';
import { median, printRow } from './stats';

const SIZES = (process.env.BENCH_SIZES ?? "100,1000,10000").split(",").map(Number);
const LOAD_RUNS = 7;
const WRITE_RUNS = 21;
const SAVE_RUNS = 5;
const PURGE_RUNS = 5;
const DOC_BYTES = 4096;

const LABEL_WIDTH = 64;

function report(label: string, value: string): void {
  printRow(label, value, LABEL_WIDTH);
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
  const iso = new Date().toISOString();
  manifest.nodes.push({ id: 'notes', name: 'Notes', type: 'folder', path: 'Notes', createdAt: iso, updatedAt: iso });
  for (let i = 0; i < count; i++) {
    const id = crypto.randomUUID();
    manifest.docs[id] = await writeSealedDocument(root, masterKey, id, '', '');
    manifest.nodes.push({ id, name: `Document ${i}`, type: 'file', parentId: 'notes', path: `Notes/Document ${i}`, createdAt: iso, updatedAt: iso });
  }
  const plaintextBytes = await writeSealedManifest(root, masterKey, manifest);
  report(`  manifest plaintext (${count} documents)`, `${(plaintextBytes / 1024 / 1024).toFixed(2)} MiB`);
}

/** What one stretch of work sent to the host: requests, and the bytes of their arguments and of the answers. */
interface Traffic {
  requests: number;
  sent: number;
  received: number;
}

/** Bytes as their length; anything else as the length of its JSON text. */
function sizeOf(value: unknown): number {
  return value instanceof Uint8Array ? value.byteLength : JSON.stringify(value ?? null).length;
}

function countingFiles(files: VaultFiles, traffic: Traffic): VaultFiles {
  const counted = {} as Record<string, (...args: unknown[]) => Promise<unknown>>;
  for (const [name, operation] of Object.entries(files) as Array<[string, (...args: unknown[]) => Promise<unknown>]>) {
    counted[name] = async (...args) => {
      traffic.requests += 1;
      traffic.sent += sizeOf(args);
      const answer = await operation(...args);
      traffic.received += sizeOf(answer);
      return answer;
    };
  }
  return counted as unknown as VaultFiles;
}

function openRepository(root: string, masterKey: Uint8Array, traffic: Traffic = { requests: 0, sent: 0, received: 0 }) {
  const state: { manifest: Manifest | null } = { manifest: null };
  const files = countingFiles(runtimeBridge.vault, traffic);
  const repository = createDocumentRepository({
    vault: () => files,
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
    const { repository } = openRepository(root, masterKey);
    loads.push(await timed(() => repository.loadManifest()));
    repository.dropKeys();
  }
  report('  unlock without key derivation (load + open manifest), median', `${median(loads).toFixed(1)} ms`);
  await unlockStages(masterKey);

  const traffic: Traffic = { requests: 0, sent: 0, received: 0 };
  const { repository, state } = openRepository(root, masterKey, traffic);
  await repository.loadManifest();
  const ids = Object.keys(state.manifest!.docs);
  const body = 'x'.repeat(DOC_BYTES);
  const writes: number[] = [];
  const edits: number[] = [];
  // The files store hands over frozen node records, made once per node.
  for (const node of state.manifest!.nodes) Object.freeze(node);
  /** The tree with the document's node stamped now, as the files store hands it over. */
  const touched = (id: string) =>
    state.manifest!.nodes.map((node) => (node.id === id ? Object.freeze({ ...node, updatedAt: new Date().toISOString() }) : node));
  let single: Traffic;
  let edit: Traffic;
  for (let run = 0; run < WRITE_RUNS; run++) {
    const id = ids[run % ids.length]!;
    writes.push(await timed(() => repository.writeDocumentContent(id, 'Title', `${body}${run}`)));
    // An edit as the files store saves it: the body, with the tree holding the node's new time.
    edits.push(await timed(() => repository.writeDocumentContent(id, 'Title', `${body}${run}!`, { tree: () => touched(id) })));
  }
  // The traffic of one write and one edit of a 4 KB document, with the manifest saved just before (as the background save keeps it).
  const id = ids[0]!;
  await repository.flushManifest();
  Object.assign(traffic, { requests: 0, sent: 0, received: 0 });
  await repository.writeDocumentContent(id, 'Title', `${body} measured`);
  single = { ...traffic };
  await repository.flushManifest();
  Object.assign(traffic, { requests: 0, sent: 0, received: 0 });
  await repository.writeDocumentContent(id, 'Title', `${body} measured edit`, { tree: () => touched(id) });
  edit = { ...traffic };
  const sealed = Buffer.from(await cryptoService.encryptBytes(encoder.encode(body), masterKey)).toString('base64');
  const hostWrites: number[] = [];
  const hostReads: number[] = [];
  for (let run = 0; run < WRITE_RUNS; run++) {
    hostWrites.push(await timed(() => runtimeBridge.vault.writeBinaryBase64('bench.bin', sealed)));
    hostReads.push(await timed(() => runtimeBridge.vault.readBinary('bench.bin')));
  }
  report('  writeDocumentContent of a 4 KB document, median', `${median(writes).toFixed(1)} ms`);
  report('    for scale: one 4 KB host file write (atomic, synced) / read, median', `${median(hostWrites).toFixed(1)} / ${median(hostReads).toFixed(1)} ms`);
  report('    host requests / bytes sent / bytes received, one write', `${single.requests} / ${single.sent} / ${single.received}`);
  report('  an edit (4 KB body + the tree with its node changed), median', `${median(edits).toFixed(1)} ms`);
  report('    host requests / bytes sent / bytes received, one edit', `${edit.requests} / ${edit.sent} / ${edit.received}`);

  const saves: number[] = [];
  for (let run = 0; run < SAVE_RUNS; run++) {
    await repository.writeDocumentContent(ids[run]!, 'Title', `${body}save ${run}`);
    saves.push(await timed(() => repository.flushManifest()));
  }
  report('  background manifest save (seal + write + journal cut), median', `${median(saves).toFixed(1)} ms`);

  const plainPurges: number[] = [];
  const imagePurges: number[] = [];
  const image = new Uint8Array(64 * 1024);
  for (let run = 0; run < PURGE_RUNS; run++) {
    await repository.writeDocumentContent(`plain-${run}`, 'Title', body);
    plainPurges.push(await timed(() => repository.purgeDocument(`plain-${run}`)));
    const attachment = await repository.createAttachment(image, 'image/png', 'shot.png');
    await repository.writeDocumentContent(`image-${run}`, 'Title', `${body}<img src="zarel-attachment:${attachment}">`);
    imagePurges.push(await timed(() => repository.purgeDocument(`image-${run}`)));
    if (state.manifest!.assets[attachment]) throw new Error('the purge left its image behind');
  }
  report('  purge of a document without images, median', `${median(plainPurges).toFixed(1)} ms`);
  report('  purge of a document with an image no other shows (reads all), median', `${median(imagePurges).toFixed(1)} ms`);
  repository.dropKeys();
  masterKey.fill(0);
}

/** The steps of loading the manifest, one by one, as the repository takes them. */
async function unlockStages(masterKey: Uint8Array): Promise<void> {
  const stages = new Map<string, number[]>();
  const stage = async <T>(name: string, work: () => Promise<T> | T): Promise<T> => {
    const start = performance.now();
    const result = await work();
    stages.set(name, [...(stages.get(name) ?? []), performance.now() - start]);
    return result;
  };
  for (let run = 0; run < LOAD_RUNS; run++) {
    // zarel-bridge serves no byte scheme: its reads come as base64 in JSON lines, decoded here.
    const sealed = await stage('host read to bytes (base64 through zarel-bridge)', () => runtimeBridge.vault.readBinary(MANIFEST_FILE));
    const plaintext = await stage('decrypt', () => cryptoService.decryptBytes(sealed, masterKey));
    const raw = await stage('UTF-8 + JSON.parse', () => JSON.parse(utf8Text(plaintext)) as unknown);
    const manifest = await stage('version check + normalise', () => normalizeManifest(checkManifestVersion(raw)));
    await stage('journal baseline (tree copy)', () => createBaseline(manifest));
  }
  for (const [name, values] of stages) report(`    ${name}, median`, `${median(values).toFixed(1)} ms`);
}

const host = await startBridge();
try {
  host.install();
  for (const count of SIZES) await benchSize(host.dataHome, count);
} finally {
  await host.stop();
}
