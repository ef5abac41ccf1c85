// Runs in a child process for zarel-vault's crash test: the app, with its own
// zarel-bridge, over one vault folder.
//
//   write FOLDER PASSWORD SEED  creates or unlocks the vault, then changes
//                               documents, the tree and the workspace without
//                               pause until it is killed, saying "done" after each
//   read FOLDER PASSWORD        unlocks (replaying what a crash left) and says
//                               every document's content, then exits
//
// Lines on standard output are JSON: {"k":"bridge","pid"}, {"k":"ready"},
// {"k":"done","n"}, {"k":"doc","id","content"}, {"k":"end"}.
import { createPinia, setActivePinia } from 'pinia';
import { DIARIES, NOTES, SNIPPETS, TRASH } from '../../files/fileNodes';
import { useFilesStore } from '../../files/filesStore';
import { startBridge } from '../../runtime/testing/bridgeProcess';
import { useWorkspaceStore } from '../../workspace/workspaceStore';
import { useVaultStore } from '../vaultStore';
import { seededRandom } from '../../runtime/testing/seededRandom';

function say(line: object): void {
  process.stdout.write(`${JSON.stringify(line)}\n`);
}

const paragraph = (text: string) => ({ type: 'paragraph', content: [{ type: 'text', text }] });
const CONTENTS = [
  (n: number) => JSON.stringify({ type: 'doc', content: [{ type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text: `Note ${n}` }] }, paragraph(`*${n}* _x_ [y]`)] }),
  (n: number) => JSON.stringify({ type: 'doc', content: [{ type: 'callout', attrs: { color: 'blue' }, content: [paragraph(`callout ${n}`)] }] }),
  (n: number) => `<p>legacy ${n}</p>`,
  (n: number) => JSON.stringify({ type: 'doc', content: [{ type: 'codeBlock', attrs: { language: 'sh' }, content: [{ type: 'text', text: `echo ${n}` }] }] }),
];

async function openVault(folder: string, password: string) {
  const host = await startBridge();
  say({ k: 'bridge', pid: host.pid });
  host.install();
  setActivePinia(createPinia());
  const vault = useVaultStore();
  await vault.setVaultRoot(folder);
  if (!vault.vaultConfig) await vault.createVault(password);
  else if (!(await vault.unlockVault(password))) throw new Error('The vault did not unlock');
  return vault;
}

async function write(folder: string, password: string, seed: number): Promise<void> {
  const next = seededRandom(seed);
  await openVault(folder, password);
  const files = useFilesStore();
  await files.init();
  const workspace = useWorkspaceStore();
  await workspace.init();
  workspace.setWorkspaceScope('personal');
  say({ k: 'ready' });
  const live = () => files.files.filter((node) => node.type === 'file' && node.parentId !== TRASH);
  const folders = () => files.files.filter((node) => node.type === 'folder' && node.parentId !== undefined && node.parentId !== TRASH);
  const pick = <T>(items: T[]): T | undefined => items[next(Math.max(items.length, 1))];
  for (let n = 0; ; n++) {
    const operation = next(10);
    const target = pick(live());
    if (operation < 3 || !target) {
      const created = await files.createFile(`Doc ${n}`, pick([NOTES, SNIPPETS, DIARIES, ...folders().map((node) => node.id)]));
      await files.updateFileContent(created.id, CONTENTS[next(CONTENTS.length)]!(n));
    } else if (operation < 5) {
      // Two edits at once, as autosave and a rename can overlap.
      await Promise.all([files.updateFileContent(target.id, CONTENTS[next(CONTENTS.length)]!(n)), files.renameNode(target.id, `Renamed ${n}`)]);
    } else if (operation === 5) {
      await files.createFolder(`Folder ${n}`, NOTES);
    } else if (operation === 6) {
      const into = pick(folders());
      if (into) await files.moveNode(target.id, into.id, 'inside');
    } else if (operation === 7) {
      await files.moveToTrash(target.id);
    } else if (operation === 8) {
      const trashed = files.files.filter((node) => node.parentId === TRASH);
      const chosen = pick(trashed);
      if (chosen) await (next(2) ? files.restoreNode(chosen.id) : files.permanentlyDeleteNode(chosen.id));
    } else {
      await workspace.addItemToCurrentContext({ name: `Key ${n}`, type: 'apikey', templateId: 'apikey', fields: { apiKey: `k-${n}` } });
    }
    say({ k: 'done', n });
  }
}

async function read(folder: string, password: string): Promise<void> {
  const vault = await openVault(folder, password);
  for (const id of Object.keys(vault.manifest!.docs)) say({ k: 'doc', id, content: await vault.readDocumentContent(id) });
  say({ k: 'end' });
}

const [mode, folder, password, seed] = process.argv.slice(2);
console.log = () => {};
console.warn = () => {};
(mode === 'write' ? write(folder!, password!, Number(seed)) : read(folder!, password!)).then(
  () => process.exit(0),
  (error: unknown) => {
    process.stderr.write(`${error instanceof Error ? error.stack : String(error)}\n`);
    process.exit(1);
  },
);
