// Runs in a child process that the crash test kills. It starts its own
// zarel-bridge, unlocks the vault folder it is given (replaying whatever the
// last run left), then writes, creates, renames, moves, trashes and purges
// documents without pause, several at a time, until it is killed. Every
// operation is announced on standard output before it starts and again once
// it returned success, one JSON line each.
//
// Arguments: the vault folder, the master key as hexadecimal, a seed.
import { runtimeBridge } from '../../../runtime/runtimeBridge';
import { startBridge } from '../../../runtime/testing/bridgeProcess';
import type { Manifest, TreeNode } from '../../layout/manifest';
import { createDocumentRepository } from '../documentRepository';
import { documentContent, type DriverLine, treeHash } from './crashProtocol';
import { seededRandom } from '../../../runtime/testing/seededRandom';

const LANES = 3;

function say(line: DriverLine): void {
  // Standard output to a pipe is written synchronously: a line said is a line the test can read.
  process.stdout.write(`${JSON.stringify(line)}\n`);
}

async function main(): Promise<void> {
  const [root, keyHex, seedText] = process.argv.slice(2);
  const seed = Number(seedText);
  const next = seededRandom(seed);
  const host = await startBridge();
  say({ k: 'bridge', pid: host.pid, dataHome: host.dataHome });
  host.install();
  await runtimeBridge.vault.setRoot(root!);
  const masterKey = Uint8Array.from(Buffer.from(keyHex!, 'hex'));
  const state: { manifest: Manifest | null } = { manifest: null };
  const repository = createDocumentRepository({
    vaultRoot: () => root!,
    masterKey: () => masterKey,
    config: () => null,
    setConfig: () => {},
    manifest: () => state.manifest,
    setManifest: (manifest) => (state.manifest = manifest),
  });
  await repository.loadManifest();
  say({ k: 'ready' });

  const manifest = state.manifest!;
  let nodes: TreeNode[] = structuredClone(manifest.nodes);
  const folders = nodes.filter((node) => node.type === 'folder').map((node) => node.id);
  const created: string[] = [];
  // A document being purged is left alone: nothing else is queued behind its purge.
  const purging = new Set<string>();
  let sequence = seed * 1000;
  let treeChain = Promise.resolve();

  const liveIds = () => Object.keys(manifest.docs).filter((id) => !purging.has(id));

  async function write(id: string): Promise<void> {
    const seq = ++sequence;
    say({ k: 'start-write', id, seq, at: Date.now() });
    await repository.writeDocumentContent(id, `Title ${seq}`, documentContent(id, seq, next(3000)));
    say({ k: 'write', id, seq, revision: manifest.docs[id]?.revision ?? 0 });
  }

  async function changeTree(change: (list: TreeNode[]) => TreeNode[]): Promise<void> {
    const run = treeChain.then(async () => {
      const changed = change(structuredClone(nodes));
      const hash = treeHash(changed);
      say({ k: 'start-tree', hash });
      await repository.updateIndex(changed);
      nodes = changed;
      say({ k: 'tree', hash });
    });
    treeChain = run.catch(() => {});
    await run;
  }

  async function step(): Promise<void> {
    const choice = next(100);
    const ids = liveIds();
    const id = ids[next(ids.length)]!;
    if (choice < 40) return write(id);
    if (choice < 50) {
      const fresh = `new-${seed}-${++sequence}`;
      created.push(fresh);
      return write(fresh);
    }
    if (choice < 65) {
      return changeTree((list) => {
        const node = list[next(list.length)]!;
        node.name = `renamed ${++sequence}`;
        return list;
      });
    }
    if (choice < 78) {
      return changeTree((list) => {
        const from = next(list.length);
        const [node] = list.splice(from, 1);
        const folder = folders[next(folders.length)]!;
        if (node!.type === 'file') node!.parentId = folder;
        list.splice(next(list.length + 1), 0, node!);
        return list;
      });
    }
    if (choice < 90) {
      const deleted = !manifest.docs[id]?.deleted;
      say({ k: 'start-trash', id, deleted });
      await (deleted ? repository.deleteDocument(id) : repository.restoreDocument(id));
      say({ k: 'trash', id, deleted });
      return;
    }
    if (choice < 95 && created.length > 0) {
      const victim = created.splice(next(created.length), 1)[0]!;
      purging.add(victim);
      say({ k: 'start-purge', id: victim });
      await repository.purgeDocument(victim);
      say({ k: 'purge', id: victim });
      return;
    }
    await repository.flushManifest();
  }

  const lane = async () => {
    for (;;) await step();
  };
  await Promise.all(Array.from({ length: LANES }, lane));
}

main().catch((error: unknown) => {
  process.stderr.write(`crash driver failed: ${error instanceof Error ? error.stack : String(error)}\n`);
  process.exit(1);
});
