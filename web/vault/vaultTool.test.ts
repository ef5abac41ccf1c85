// zarel-vault on vaults the app wrote through zarel-bridge: they check clean,
// and the export holds what the app shows. The crash test kills the app at
// random moments, checks what it left on disk with the tool alone, and then
// lets the app open it: the tool must have read exactly what the app reads.
//
// Replay a failure with ZAREL_TOOL_CRASH_SEED=<seed printed in the failure>.
import { type ChildProcess, spawn } from 'node:child_process';
import { cp, mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it, vi } from 'vitest';
import { toMarkdown } from '../editor/markdown/markdownExport';
import { NOTES, SNIPPETS, TRASH } from '../files/fileNodes';
import { useFilesStore } from '../files/filesStore';
import { bridgeMissing } from '../runtime/testing/bridgeProcess';
import { waitUntilGone } from '../runtime/testing/processes';
import { freshLedger } from '../sync/engine/ledger';
import { CONFLICTS_CONTEXT, DEVICE_RECORD_CONTEXT, LEDGER_CONTEXT, sealJson } from '../sync/engine/sealedJson';
import { emptyTreeFacts } from '../sync/treeFacts';
import { emptyWorkspaceFacts } from '../sync/workspaceFacts';
import { useWorkspaceStore } from '../workspace/workspaceStore';
import { vaultKeyring } from './crypto/vaultKeys';
import { parseVaultConfig } from './layout/vaultConfig';
import { readTestVectorExpectation, TEST_VECTOR_VAULT } from './testing/testVector';
import { createBridgeVault } from './testing/bridgeVault';
import { readExport, runVaultTool, vaultToolMissing, type ExportedDocument } from './testing/vaultTool';
import { useVaultStore } from './vaultStore';

const PASSWORD = 'tool test · 密码';
const SEED = Number(process.env.ZAREL_TOOL_CRASH_SEED || Math.floor(Math.random() * 1_000_000_000));
const ROUNDS = 4;
const DRIVER = fileURLToPath(new URL('./testing/vaultToolDriver.ts', import.meta.url));
const READY_WAIT_MS = 60_000;

/** The export holds the document as the app has it: its Markdown, or its stored content. */
function expectExported(exported: ExportedDocument | undefined, content: string, label: string): void {
  expect(exported, label).toBeDefined();
  const expected = exported!.format === 'markdown' ? toMarkdown(content) : content;
  expect(exported!.text, `${label} (${exported!.file})`).toBe(expected);
}

async function checkAndExport(folder: string, out: string) {
  const check = await runVaultTool(['check', '--password-fd', '3', folder], PASSWORD);
  const exported = await runVaultTool(['export', '--yes', '--password-fd', '3', folder, out], PASSWORD);
  expect(exported.status, exported.stderr).toBe(0);
  return { check, documents: await readExport(out) };
}

describe.skipIf(bridgeMissing || vaultToolMissing)('zarel-vault on vaults the app wrote', { timeout: 300_000 }, () => {
  const cleanups: (() => Promise<void>)[] = [];

  afterAll(async () => {
    for (const cleanup of cleanups) await cleanup();
  });

  it('checks a vault clean and exports every document as the app shows it', async () => {
    const base = await createBridgeVault(PASSWORD);
    cleanups.push(() => base.stop());
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const vault = useVaultStore();
    const files = useFilesStore();
    await files.init();
    const folder = await files.createFolder('Work', NOTES);
    const plan = await files.createFile('Plan', folder.id);
    await files.updateFileContent(plan.id, JSON.stringify({ type: 'doc', content: [{ type: 'paragraph', content: [{ type: 'text', text: '1. not a list *really*' }] }] }));
    const callout = await files.createFile('Callout', SNIPPETS);
    await files.updateFileContent(callout.id, JSON.stringify({ type: 'doc', content: [{ type: 'callout', attrs: { color: 'red' }, content: [{ type: 'paragraph' }] }] }));
    const trashed = await files.createFile('Trashed', NOTES);
    await files.updateFileContent(trashed.id, '<p>old</p>');
    await files.moveToTrash(trashed.id);
    const restored = await files.createFile('Restored', NOTES);
    await files.moveToTrash(restored.id);
    await files.restoreNode(restored.id);
    const purged = await files.createFile('Purged', NOTES);
    await files.permanentlyDeleteNode(purged.id);
    await files.renameNode(plan.id, 'Plan / final');
    await files.copyNode(plan.id, folder.id);
    const workspace = useWorkspaceStore();
    await workspace.init();
    workspace.setWorkspaceScope('personal');
    await workspace.addItemToCurrentContext({ name: 'Token', type: 'apikey', templateId: 'apikey', fields: { apiKey: 'tok-secret-1' } });
    await workspace.settle();
    // An image kept in the vault, and a document that shows it.
    const image = Uint8Array.from({ length: 4000 }, (_, i) => (i * 31) % 256);
    const attachment = await vault.createAttachment(image, 'image/png', 'diagram.png');
    const diagram = await files.createFile('Diagram', NOTES);
    await files.updateFileContent(diagram.id, JSON.stringify({ type: 'doc', content: [{ type: 'image', attrs: { src: `zarel-attachment:${attachment}`, alt: 'plan', title: null } }] }));
    const contents = new Map<string, string>();
    for (const id of Object.keys(vault.manifest!.docs)) contents.set(id, await vault.readDocumentContent(id));
    const trashName = files.files.find((node) => node.id === TRASH)!.name;
    // The tool reads a folder nothing writes into any more.
    await vault.lock();
    await base.host.settled();

    const out = join(await mkdtemp(join(base.host.dataHome, 'out-')), 'export');
    const { check, documents } = await checkAndExport(base.folder, out);
    expect(check.status, check.stdout + check.stderr).toBe(0);
    expect(check.stdout).toContain('0 errors, 0 warnings.');
    expect(check.stdout).toContain('1 attachment');
    expect([...documents.keys()].sort()).toEqual([...contents.keys()].sort());
    const exportedImage = '../../attachments/diagram.png';
    for (const [id, content] of contents) {
      // The export points an image kept in the vault at its file beside the documents.
      const shown = id === diagram.id ? content.replace(`zarel-attachment:${attachment}`, exportedImage) : content;
      expectExported(documents.get(id), shown, id);
    }
    expect(documents.get(diagram.id)!.text).toBe(`![plan](${exportedImage})`);
    expect(new Uint8Array(await readFile(join(out, 'attachments', 'diagram.png')))).toEqual(image);
    expect(documents.get(trashed.id)!.tree[0]).toBe(trashName);
    expect(documents.get(plan.id)!.file).toMatch(/Plan _ final\.md$/);
    expect(documents.get(callout.id)!.format).toBe('stored-json');
    expect(documents.has(purged.id)).toBe(false);
  });

  it("opens sync's own files as the app seals them, and exports the versions they keep", async () => {
    const expected = await readTestVectorExpectation();
    const work = await mkdtemp(join(tmpdir(), 'zarel-tool-sync-'));
    cleanups.push(() => rm(work, { recursive: true, force: true }));
    const vault = join(work, 'vault');
    await cp(TEST_VECTOR_VAULT, vault, { recursive: true });
    const config = parseVaultConfig(await readFile(join(vault, 'vault.json'), 'utf8'));
    const masterKey = await vaultKeyring.unlockWithPassword(expected.password, config);
    const put = async (path: string, bytes: Uint8Array) => {
      await mkdir(join(vault, path, '..'), { recursive: true });
      await writeFile(join(vault, path), bytes);
    };
    const device = crypto.randomUUID();
    await put(`sync/ledger-${device}.enc`, await sealJson(freshLedger(config.vaultId), masterKey, LEDGER_CONTEXT));
    const conflict = { kind: 'document', docId: 'd1', relativePath: 'docs/d_d1.enc', localRevision: 'l', remoteRevision: 'r', localContent: 'local side', remoteContent: 'remote side', detectedAt: 1, reason: 'Automatic three-way merge failed' };
    const dropped = [
      { key: 'd1', kind: 'document', label: 'Plan', value: 'the text a resolution dropped', droppedAt: 2 },
      { key: 'item:i1', kind: 'workspace', label: 'DB', value: { id: 'i1', templateId: 'database', fields: { host: 'db', password: 'dropped-pässword' } }, droppedAt: 3 },
    ];
    await put(`sync/conflicts-${device}.enc`, await sealJson({ version: 1, vaultId: config.vaultId, conflicts: [conflict], dropped }, masterKey, CONFLICTS_CONTEXT));
    const record = { version: 1, deviceId: device, label: 'Linux', syncedAt: 1, tree: emptyTreeFacts(), purges: {}, workspace: emptyWorkspaceFacts(), bases: {} };
    await put(`devices/${device}.enc`, await sealJson(record, masterKey, DEVICE_RECORD_CONTEXT));
    masterKey.fill(0);

    const check = await runVaultTool(['check', '--password-fd', '3', vault], expected.password);
    expect(check.status, check.stdout + check.stderr).toBe(0);
    expect(check.stdout).toContain('0 errors, 0 warnings.');
    expect(check.stdout).toContain('3 files of sync');
    expect(check.stdout).toContain('Sync keeps 1 open conflict and 2 versions resolutions dropped');
    for (const [flags, password] of [[[], '[secret not exported]'], [['--include-secrets'], 'dropped-pässword']] as const) {
      const out = join(work, `export${flags.length}`);
      const run = await runVaultTool(['export', '--yes', ...flags, '--password-fd', '3', vault, out], expected.password);
      expect(run.status, run.stderr).toBe(0);
      const kept = JSON.parse(await readFile(join(out, 'sync', `conflicts-${device}.json`), 'utf8'));
      expect(kept.conflicts).toEqual([conflict]);
      expect(kept.dropped[0].value).toBe('the text a resolution dropped');
      expect(kept.dropped[1].value.fields).toEqual({ host: 'db', password });
    }

    // A file of one kind never opens as another.
    await cp(join(vault, `sync/conflicts-${device}.enc`), join(vault, `sync/ledger-${device}.enc`));
    const damaged = await runVaultTool(['check', '--password-fd', '3', vault], expected.password);
    expect(damaged.status).toBe(0);
    expect(damaged.stdout).toContain(`warning: sync/ledger-${device}.enc: cannot be opened with the master key`);
  });

  it(`reads what the app reads after it is killed at random moments (seed ${SEED})`, async () => {
    const dataHome = await mkdtemp(join(tmpdir(), 'zarel-tool-crash-'));
    cleanups.push(() => rm(dataHome, { recursive: true, force: true }));
    const folder = await mkdtemp(join(dataHome, 'vault-'));
    let next = SEED;
    const nextRandom = (limit: number) => {
      next = (next * 1103515245 + 12345) % 2 ** 31;
      return next % limit;
    };
    for (let round = 0; round < ROUNDS; round++) {
      const label = `round ${round} of seed ${SEED}`;
      await killDuringWrites(folder, SEED + round, 2 + nextRandom(12), nextRandom(40));
      const { check, documents } = await checkAndExport(folder, join(await mkdtemp(join(dataHome, 'out-')), 'export'));
      // Nothing a crash leaves is an error: at most a leftover the app cleans up or ignores.
      expect(check.stdout, `${label}: ${check.stdout}`).toMatch(/^0 errors, \d+ warnings?\.$/m);
      expect(check.status, label).toBe(0);
      const shown = await readAsTheApp(folder);
      expect([...documents.keys()].sort(), label).toEqual([...shown.keys()].sort());
      for (const [id, content] of shown) expectExported(documents.get(id), content, `${label}: ${id}`);
    }
  });
});

function driver(args: string[]): { child: ChildProcess; lines: AsyncIterableIterator<string>; stderr: () => string } {
  const child = spawn(process.execPath, ['--import', 'tsx', DRIVER, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr!.setEncoding('utf8').on('data', (chunk: string) => (stderr += chunk));
  return { child, lines: createInterface({ input: child.stdout! })[Symbol.asyncIterator](), stderr: () => stderr };
}

async function nextLine(lines: AsyncIterableIterator<string>, stderr: () => string): Promise<{ k: string } & Record<string, unknown>> {
  const timeout = new Promise<never>((_, reject) => setTimeout(() => reject(new Error(`The driver went silent: ${stderr()}`)), READY_WAIT_MS));
  const line = await Promise.race([lines.next(), timeout]);
  if (line.done) throw new Error(`The driver ended: ${stderr()}`);
  return JSON.parse(line.value) as { k: string } & Record<string, unknown>;
}

/** The app writes until it has finished `operations` changes, and dies `lateMs` later (app and host at once), most often halfway through the next. */
async function killDuringWrites(folder: string, seed: number, operations: number, lateMs: number): Promise<void> {
  const { child, lines, stderr } = driver(['write', folder, PASSWORD, String(seed)]);
  const bridge = await nextLine(lines, stderr);
  try {
    while ((await nextLine(lines, stderr)).k !== 'ready');
    for (let done = 0; done < operations; ) if ((await nextLine(lines, stderr)).k === 'done') done += 1;
    await new Promise((resolve) => setTimeout(resolve, lateMs));
  } finally {
    child.kill('SIGKILL');
    process.kill(bridge.pid as number, 'SIGKILL');
    await waitUntilGone(child.pid!);
    await waitUntilGone(bridge.pid as number);
  }
}

/** What the app shows after unlocking: every document's content, by id. */
async function readAsTheApp(folder: string): Promise<Map<string, string>> {
  const { child, lines, stderr } = driver(['read', folder, PASSWORD]);
  const shown = new Map<string, string>();
  let bridge: number | null = null;
  for (;;) {
    const line = await nextLine(lines, stderr);
    if (line.k === 'bridge') bridge = line.pid as number;
    if (line.k === 'doc') shown.set(line.id as string, line.content as string);
    if (line.k === 'end') break;
  }
  await waitUntilGone(child.pid!);
  if (bridge !== null) await waitUntilGone(bridge);
  return shown;
}
