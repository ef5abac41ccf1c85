// zarel-vault on vaults the app wrote through zarel-bridge: they check clean,
// and the export holds what the app shows. The crash test kills the app at
// random moments, checks what it left on disk with the tool alone, and then
// lets the app open it: the tool must have read exactly what the app reads.
//
// Replay a failure with ZAREL_TOOL_CRASH_SEED=<seed printed in the failure>.
import { type ChildProcess, spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it, vi } from 'vitest';
import { toMarkdown } from '../editor/markdown/markdownExport';
import { NOTES, SNIPPETS, TRASH } from '../files/fileNodes';
import { useFilesStore } from '../files/filesStore';
import { bridgeMissing } from '../runtime/testing/bridgeProcess';
import { useWorkspaceStore } from '../workspace/workspaceStore';
import { createBridgeVault } from './testing/bridgeVault';
import { readExport, runVaultTool, vaultToolMissing, type ExportedDocument } from './testing/vaultTool';
import { useVaultStore } from './vaultStore';

const PASSWORD = 'tool test · 密码';
const SEED = Number(process.env.ZAREL_TOOL_CRASH_SEED || Math.floor(Math.random() * 1_000_000_000));
const ROUNDS = 4;
const DRIVER = fileURLToPath(new URL('./testing/vaultToolDriver.ts', import.meta.url));
const PROCESS_GONE_WAIT_MS = 10_000;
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
    const contents = new Map<string, string>();
    for (const id of Object.keys(vault.manifest!.docs)) contents.set(id, await vault.readDocumentContent(id));
    const trashName = files.files.find((node) => node.id === TRASH)!.name;
    // The tool reads a folder nothing writes into any more.
    await vault.lock();
    await base.host.settled();

    const { check, documents } = await checkAndExport(base.folder, join(await mkdtemp(join(base.host.dataHome, 'out-')), 'export'));
    expect(check.status, check.stdout + check.stderr).toBe(0);
    expect(check.stdout).toContain('0 errors, 0 warnings.');
    expect([...documents.keys()].sort()).toEqual([...contents.keys()].sort());
    for (const [id, content] of contents) expectExported(documents.get(id), content, id);
    expect(documents.get(trashed.id)!.tree[0]).toBe(trashName);
    expect(documents.get(plan.id)!.file).toMatch(/Plan _ final\.md$/);
    expect(documents.get(callout.id)!.format).toBe('stored-json');
    expect(documents.has(purged.id)).toBe(false);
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

async function isRunning(pid: number): Promise<boolean> {
  try {
    process.kill(pid, 0);
  } catch {
    return false;
  }
  // A zombie writes nothing any more.
  const stat = await readFile(`/proc/${pid}/stat`, 'utf8').catch(() => '');
  return stat !== '' && !/^\d+ \(.*\) Z/.test(stat);
}

/** Waits until `pid` is gone, killing it once the wait is over: nothing may write into the vault after this. */
async function waitUntilGone(pid: number): Promise<void> {
  const deadline = Date.now() + PROCESS_GONE_WAIT_MS;
  while (await isRunning(pid)) {
    if (Date.now() > deadline) process.kill(pid, 'SIGKILL');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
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
