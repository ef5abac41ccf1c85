// Durability across kill -9: a child process drives the real repository over
// its own zarel-bridge through a burst of writes, creations, renames, moves,
// trash moves and purges, and is killed (the driver, as the app, or its
// bridge, as the host) at a random moment. The next unlock must show every
// operation that had returned success (its content under its key, its entry
// with a raised revision, the content's hash and its time), waiting for sync,
// with nothing unreadable and no document lost.
//
// Replay a failure with ZAREL_CRASH_SEED=<seed printed in the failure>.
import { type ChildProcess, spawn } from 'node:child_process';
import { readFile, rm } from 'node:fs/promises';
import { mkdtemp } from 'node:fs/promises';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { type BridgeProcess, bridgeMissing, startBridge } from '../../runtime/testing/bridgeProcess';
import { hasLocalChanges } from '../../sync/entryStamps';
import { contentHash } from '../crypto/contentHash';
import { cryptoService } from '../crypto/cryptoService';
import type { Manifest, TreeNode } from '../layout/manifest';
import { MANIFEST_FILE } from '../layout/paths';
import { createDocumentRepository, type DocumentRepository } from './documentRepository';
import type { DocumentUpload } from './syncOutbox';
import { documentContent, type DriverLine, sequenceOf, treeHash } from './testing/crashProtocol';
import { type OutboxRecord, recordingOutbox } from './testing/repositoryFixture';
import { waitUntilGone } from '../../runtime/testing/processes';
import { seededRandom } from '../../runtime/testing/seededRandom';

const ROUNDS = 10;
const SEED = Number(process.env.ZAREL_CRASH_SEED || Math.floor(Math.random() * 1_000_000_000));
const DRIVER = fileURLToPath(new URL('./testing/crashDriver.ts', import.meta.url));
const FOLDERS = 20;
const FILLER_NODES = 2000;
const DOCUMENTS = 30;

/** What a document must show: a value that returned success, or one of those started after it. */
class Expectation<T> {
  private settled: T | undefined;
  private pending: T[] = [];

  constructor(initial?: T) {
    this.settled = initial;
  }

  started(value: T): void {
    this.pending.push(value);
  }

  succeeded(value: T): void {
    // Operations of one document run in the order they were asked for: all before this one are over.
    const index = this.pending.indexOf(value);
    this.pending = this.pending.slice(index + 1);
    this.settled = value;
  }

  allows(value: T | undefined): boolean {
    return value === this.settled || (value !== undefined && this.pending.includes(value));
  }

  /** Whether the settled value is one no later operation may have changed. */
  isFinal(value: T | undefined): boolean {
    return value === this.settled && !this.pending.includes(value as T);
  }

  describe(): string {
    return `${String(this.settled)} or one of [${this.pending.join(', ')}]`;
  }

  observe(value: T | undefined): void {
    this.settled = value;
    this.pending = [];
  }
}

interface DocumentModel {
  content: Expectation<number | null>;
  deleted: Expectation<boolean>;
  revision: number;
  /**
   * Whether the entry's hash is known to match the content: after a write
   * returned success, or when it matched when last seen. A write that never
   * returned may leave the file newer than its entry, until the next write.
   */
  hashMatches: boolean;
  /** Creation returned success (or the document was seen since): it may never be lost. */
  exists: boolean;
  purge: 'none' | 'started' | 'done';
  /** When each write began, by its sequence number: the entry's time is no earlier. */
  startedAt: Map<number, number>;
  /** A change returned success since the vault was last in sync: the entry must wait for sync. */
  changed: boolean;
}

describe.skipIf(bridgeMissing)('a vault killed at random moments', () => {
  let host: BridgeProcess;
  let root: string;
  let masterKey: Uint8Array;
  const documents = new Map<string, DocumentModel>();
  const tree = new Expectation<string>();

  function model(id: string): DocumentModel {
    let entry = documents.get(id);
    if (!entry) {
      entry = {
        content: new Expectation(null),
        deleted: new Expectation(false),
        revision: 0,
        hashMatches: false,
        exists: false,
        purge: 'none',
        startedAt: new Map(),
        changed: false,
      };
      documents.set(id, entry);
    }
    return entry;
  }

  function openVault(outbox: OutboxRecord[] = []): { repository: DocumentRepository; state: { manifest: Manifest | null } } {
    const state: { manifest: Manifest | null } = { manifest: null };
    const repository = createDocumentRepository({
      outbox: () => recordingOutbox(outbox),
      vaultRoot: () => root,
      masterKey: () => masterKey,
      config: () => null,
      setConfig: () => {},
      manifest: () => state.manifest,
      setManifest: (manifest) => (state.manifest = manifest),
    });
    return { repository, state };
  }

  beforeAll(async () => {
    host = await startBridge();
    host.install();
    root = await mkdtemp(join(host.dataHome, 'vault-'));
    await runtimeBridge.vault.setRoot(root);
    masterKey = await cryptoService.generateKey();
    const { repository, state } = openVault();
    await repository.createVaultDirectories();
    await repository.loadManifest();
    const nodes: TreeNode[] = [];
    const node = (id: string, type: TreeNode['type'], parentId?: string): TreeNode => ({
      id,
      name: id,
      type,
      path: id,
      createdAt: '2024-01-01T00:00:00.000Z',
      updatedAt: '2024-01-01T00:00:00.000Z',
      ...(parentId ? { parentId } : {}),
    });
    for (let f = 0; f < FOLDERS; f++) nodes.push(node(`folder-${f}`, 'folder'));
    for (let d = 0; d < DOCUMENTS; d++) {
      const id = `doc-${d}`;
      await repository.writeDocumentContent(id, id, documentContent(id, 0, 100));
      nodes.push(node(id, 'file', `folder-${d % FOLDERS}`));
      Object.assign(model(id), { exists: true, hashMatches: true, revision: state.manifest!.docs[id]!.revision });
      model(id).content.observe(0);
    }
    // A tree of this size makes a manifest save last long enough to be killed in the middle of.
    for (let n = 0; n < FILLER_NODES; n++) nodes.push(node(`filler-${n}`, 'file', `folder-${n % FOLDERS}`));
    await repository.updateIndex(nodes);
    tree.observe(treeHash(nodes));
    // As if the vault had just been synced: from here on, a changed entry differs from its agreed base.
    for (const entry of Object.values(state.manifest!.docs)) entry.syncBase = { revisionId: entry.revisionId, clock: {} };
    await repository.saveManifest({ queueRemote: false });
    repository.dropKeys();
  }, 120_000);

  afterAll(async () => {
    await host?.stop();
  });

  function apply(line: DriverLine): void {
    switch (line.k) {
      case 'start-write':
        model(line.id).content.started(line.seq);
        model(line.id).startedAt.set(line.seq, line.at);
        break;
      case 'write': {
        const entry = model(line.id);
        entry.content.succeeded(line.seq);
        entry.revision = Math.max(entry.revision, line.revision);
        entry.exists = true;
        entry.hashMatches = true;
        entry.changed = true;
        break;
      }
      case 'start-trash':
        model(line.id).deleted.started(line.deleted);
        break;
      case 'trash':
        model(line.id).deleted.succeeded(line.deleted);
        model(line.id).changed = true;
        break;
      case 'start-purge':
        model(line.id).purge = 'started';
        break;
      case 'purge':
        model(line.id).purge = 'done';
        break;
      case 'start-tree':
        tree.started(line.hash);
        break;
      case 'tree':
        tree.succeeded(line.hash);
        break;
    }
  }

  /** One round: run the driver, kill it (or its bridge) after `delay` ms, and collect what it said. */
  async function runAndKill(seed: number, delay: number, killBridge: boolean): Promise<DriverLine[]> {
    const child: ChildProcess = spawn(process.execPath, ['--import', 'tsx', DRIVER, root, Buffer.from(masterKey).toString('hex'), String(seed)], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const lines: DriverLine[] = [];
    let stderr = '';
    child.stderr!.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    const exited = new Promise<void>((resolve) => child.once('exit', () => resolve()));
    const ready = new Promise<void>((resolve, reject) => {
      createInterface({ input: child.stdout! }).on('line', (text) => {
        try {
          const line = JSON.parse(text) as DriverLine;
          lines.push(line);
          if (line.k === 'ready') resolve();
        } catch {
          // The last line may be cut short by the kill.
        }
      });
      void exited.then(() => reject(new Error(`the driver ended before it was ready: ${stderr}`)));
    });
    await ready;
    await new Promise((resolve) => setTimeout(resolve, delay));
    if (child.exitCode !== null) throw new Error(`the driver stopped by itself: ${stderr}`);
    const bridge = lines.find((line): line is Extract<DriverLine, { k: 'bridge' }> => line.k === 'bridge')!;
    if (killBridge) {
      process.kill(bridge.pid, 'SIGKILL');
      await waitUntilGone(bridge.pid);
      child.kill('SIGKILL');
      await exited;
    } else {
      child.kill('SIGKILL');
      await exited;
      // The bridge of a killed app still carries out what reached it, then ends.
      await waitUntilGone(bridge.pid);
    }
    await rm(bridge.dataHome, { recursive: true, force: true });
    return lines;
  }

  async function storedManifest(): Promise<Manifest> {
    const sealed = new Uint8Array(await readFile(join(root, MANIFEST_FILE)));
    return JSON.parse(new TextDecoder().decode(await cryptoService.decryptBytes(sealed, masterKey))) as Manifest;
  }

  /** Unlocks as the app would after the crash, checks every document against what was acknowledged, and learns what it sees. */
  async function verify(context: string): Promise<void> {
    await runtimeBridge.vault.setRoot(root);
    // What "manifest.enc" held when the app died; what the journal adds to it is replayed at unlock.
    const stored = await storedManifest();
    const outbox: OutboxRecord[] = [];
    const { repository, state } = openVault(outbox);
    await repository.loadManifest();
    const manifest = state.manifest!;
    // Read as the checks go: reading a document may queue it (a move found cut short).
    const queued = () => outbox.flatMap((record) => (record.kind === 'upload' ? [record.upload as DocumentUpload] : []));
    const deletions = () => outbox.flatMap((record) => (record.kind === 'delete' ? [record.relativePath] : []));
    const observedTree = treeHash(manifest.nodes);
    expect(tree.allows(observedTree), `${context}: the tree is ${tree.describe()}`).toBe(true);
    tree.observe(observedTree);

    for (const [id, entry] of Object.entries(manifest.docs)) {
      // Nothing unreadable: every entry's key opens its file.
      const content = await repository.readDocumentContent(id);
      const expected = model(id);
      const seq = sequenceOf(content);
      expect(expected.purge, `${context}: ${id} was purged`).not.toBe('done');
      if (content === '' && !expected.exists) {
        // A creation cut short: the entry and its empty file, never written to.
        expected.exists = true;
        expected.content.observe(null);
        continue;
      }
      expect(expected.content.allows(seq), `${context}: ${id} shows write ${seq}, expected ${expected.content.describe()}`).toBe(true);
      const hash = await contentHash(content);
      if (expected.content.isFinal(seq)) {
        expect(entry.revision, `${context}: ${id} revision`).toBeGreaterThanOrEqual(expected.revision);
        // The entry describes the content it holds: its hash, and a time no earlier than the write began.
        if (expected.hashMatches) {
          expect(entry.contentHash, `${context}: ${id} entry hash`).toBe(hash);
          const startedAt = seq === null ? undefined : expected.startedAt.get(seq);
          if (startedAt !== undefined) expect(entry.updatedAt, `${context}: ${id} updatedAt`).toBeGreaterThanOrEqual(startedAt);
        }
      }
      if (expected.changed) expect(hasLocalChanges(entry), `${context}: ${id} is not waiting for sync`).toBe(true);
      if (stored.docs[id]?.revisionId !== entry.revisionId) {
        // Known only from the journal: handed to sync while the manifest loaded.
        expect(queued(), `${context}: ${id} replayed but not queued`).toContainEqual(
          expect.objectContaining({ docId: id, relativePath: entry.file, revision: entry.revision, revisionId: entry.revisionId }),
        );
      }
      expect(expected.deleted.allows(entry.deleted === true), `${context}: ${id} deleted ${entry.deleted}, expected ${expected.deleted.describe()}`).toBe(true);
      expect(entry.file).toBe(`${entry.deleted ? 'trash' : 'docs'}/d_${id}.enc`);
      expected.content.observe(seq);
      expected.deleted.observe(entry.deleted === true);
      expected.revision = entry.revision;
      expected.hashMatches = entry.contentHash === hash;
      expected.exists = true;
      expected.purge = 'none';
    }
    for (const id of Object.keys(stored.docs)) {
      if (manifest.docs[id]) continue;
      // Purged since the manifest was saved: the deletion of its file (wherever it last was) is queued.
      expect(deletions().some((path) => path.endsWith(`/d_${id}.enc`)), `${context}: ${id} purged but its deletion not queued`).toBe(true);
    }
    for (const [id, expected] of documents) {
      if (manifest.docs[id]) continue;
      // No document lost: only a purge that was asked for removes one.
      expect(expected.exists && expected.purge === 'none', `${context}: ${id} is missing`).toBe(false);
      documents.delete(id);
    }
    await repository.settle();
    repository.dropKeys();
  }

  it(`shows every acknowledged change at the next unlock (seed ${SEED})`, async () => {
    const next = seededRandom(SEED);
    let acknowledged = 0;
    for (let round = 1; round <= ROUNDS; round++) {
      const seed = next(1_000_000) + 1;
      const delay = 100 + next(1500);
      const killBridge = next(2) === 0;
      const context = `seed ${SEED}, round ${round} (driver seed ${seed}, killed after ${delay} ms, ${killBridge ? 'bridge' : 'driver'} killed)`;
      const lines = await runAndKill(seed, delay, killBridge);
      for (const line of lines) apply(line);
      acknowledged += lines.filter((line) => line.k === 'write' || line.k === 'tree' || line.k === 'trash').length;
      await verify(context);
    }
    expect(acknowledged, `seed ${SEED}: the driver never got an operation done`).toBeGreaterThan(0);
  }, 600_000);
});
