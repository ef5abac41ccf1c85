// The files store over a real vault, through the host commands of zarel-bridge.
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { bridgeMissing, type BridgeProcess } from '../runtime/testing/bridgeProcess';
import { notifications } from '../shell/notifications';
import { cryptoService } from '../vault/crypto/cryptoService';
import { criticalOperations } from '../vault/critical/criticalOperation';
import { DIARIES, NOTES, SNIPPETS, TRASH } from './fileNodes';
import { EXPANDED_FOLDERS_KEY, FILES_DATA_KEY, RECENTLY_OPENED_KEY } from './filesSettings';
import {
  DocumentGoneError,
  DOCUMENTS_DELETED_EVENT,
  SAVE_PREVENTED_BY_CRITICAL_OPERATION,
  SaveRefusedError,
} from './filesStore';
import { filesUnder } from '../runtime/testing/fileScan';
import { openVaultFixture, type VaultFixture } from './testing/vaultFixture';

const PASSWORD = 'files store password';

/** Window events reach a plain target here; the store only needs dispatchEvent. */
function catchDeletedEvents(): string[][] {
  const target = Object.assign(new EventTarget(), { location: { search: '' } });
  const seen: string[][] = [];
  target.addEventListener(DOCUMENTS_DELETED_EVENT, (event) => seen.push((event as CustomEvent<{ ids: string[] }>).detail.ids));
  vi.stubGlobal('window', target);
  return seen;
}

describe.skipIf(bridgeMissing)('files store in a vault', () => {
  let fixture: VaultFixture;
  let host: BridgeProcess;
  let folder: string;

  beforeAll(async () => {
    fixture = await openVaultFixture(PASSWORD);
    ({ host, folder } = fixture);
  });

  beforeEach(async () => {
    await fixture.reset();
  });

  afterAll(async () => {
    await fixture?.stop();
    vi.restoreAllMocks();
  });

  const stores = () => fixture.stores();
  const relock = () => fixture.relock();
  const anyFileContains = (scanned: string, text: string) => fixture.anyFileContains(scanned, text);

  it('starts a new vault with the root categories and the sample documents, the welcome one open, kept in the manifest only', async () => {
    const { vault, files } = stores();
    expect(files.fileTree.map((node) => node.id)).toEqual([NOTES, SNIPPETS, DIARIES, TRASH]);
    const samples = files.files.filter((node) => ![NOTES, SNIPPETS, DIARIES, TRASH].includes(node.id));
    expect(samples.map((node) => node.path)).toEqual([
      '文档/欢迎使用 Zarel',
      '文档/工作',
      '文档/工作/会议记录.md',
      '碎片记录/React 技巧.md',
      '日记/2023-12-01.md',
    ]);
    const welcome = samples[0]!;
    expect(files.currentFile?.id).toBe(welcome.id);
    expect(JSON.parse(await files.loadContent(welcome.id))).toMatchObject({ type: 'doc' });
    expect(await files.loadContent(welcome.id)).toContain('恢复密钥');
    expect(vault.manifest!.nodes.map((node) => node.id)).toEqual(files.files.map((node) => node.id));
    expect(await runtimeBridge.storage.getValue(FILES_DATA_KEY)).toBeNull();

    // Running it again on a tree that has content adds nothing.
    await files.initSampleData();
    expect(files.files).toHaveLength(9);
  });

  it('brings back folders, documents, bodies, favourites and the recent list after lock and unlock', async () => {
    const { vault, files } = stores();
    const projects = await files.createFolder('Projects', NOTES);
    const plan = await files.createFile('Launch plan', projects.id);
    await files.toggleFavorite(plan.id);
    await files.updateFileContent(plan.id, '{"type":"doc","text":"ship on friday"}');
    const savedAt = files.getNodeById(plan.id)!.updatedAt;
    await files.setCurrentFile(plan);
    files.expandFolder(projects.id);
    expect(vault.currentDocId).toBe(plan.id);

    await vault.lock();
    expect(files.files).toEqual([]);
    expect(files.currentFile).toBeNull();
    expect(files.recentlyOpenedIds).toEqual([]);
    expect(files.expandedFolders.size).toBe(0);
    // Nothing of the tree or the body reaches the disk or the host store unsealed.
    expect(await anyFileContains(folder, 'Launch plan')).toBe(false);
    expect(await anyFileContains(folder, 'ship on friday')).toBe(false);
    expect(await anyFileContains(host.dataHome, 'Launch plan')).toBe(false);
    expect(await runtimeBridge.storage.getValue(FILES_DATA_KEY)).toBeNull();

    expect(await vault.unlockVault(PASSWORD)).toBe(true);
    await vi.waitFor(() => expect(files.getNodeById(plan.id)).toBeDefined());
    await vi.waitFor(() => expect(files.recentlyOpenedIds[0]).toBe(plan.id));
    expect(files.getNodeById(plan.id)).toMatchObject({
      name: 'Launch plan',
      type: 'file',
      parentId: projects.id,
      path: '文档/Projects/Launch plan',
      isFavorite: true,
    });
    // The time of the last body write is stored with the body.
    expect(files.getNodeById(plan.id)!.updatedAt).toEqual(savedAt);
    expect(await files.loadContent(plan.id)).toBe('{"type":"doc","text":"ship on friday"}');
    expect(files.favoriteFiles.map((node) => node.id)).toEqual([plan.id]);
    expect(files.recentFiles[0]!.id).toBe(plan.id);
    expect(files.expandedFolders.has(projects.id)).toBe(true);
    expect(await runtimeBridge.storage.getValue(RECENTLY_OPENED_KEY)).toEqual(files.recentlyOpenedIds);
  });

  it('refuses to write a locked vault anywhere, and "filesData" stays empty', async () => {
    const { vault, files } = stores();
    const note = await files.createFile('Before lock', NOTES);
    await vault.lock();
    await expect(files.saveToStorage()).rejects.toThrow('Vault is locked');
    await expect(files.createFile('While locked', NOTES)).rejects.toThrow('Vault is locked');
    expect(await runtimeBridge.storage.getValue(FILES_DATA_KEY)).toBeNull();
    await relock();
    expect(files.getNodeById(note.id)).toBeDefined();
    expect(files.files.some((node) => node.name === 'While locked')).toBe(false);
  });

  // While a vault folder is set, nothing may ever land outside it in the clear.
  it.each([
    ['removed', async (config: string) => rm(config)],
    ['damaged', async (config: string) => writeFile(config, '{ "version": 1, "vaultId":')],
    ["another vault's", async (config: string) => {
      const other = JSON.parse(await readFile(config, 'utf8'));
      await writeFile(config, JSON.stringify({ ...other, vaultId: '00000000-0000-4000-8000-000000000000' }, null, 2));
    }],
    ['replaced by a folder', async (config: string) => {
      await rm(config);
      await mkdir(config);
    }],
    ['emptied', async (config: string) => writeFile(config, '')],
  ])('refuses saves while vault.json is %s, writes nothing unsealed, and saves once it reads again', async (_how, spoil) => {
    const { vault, files } = stores();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const note = await files.createFile('Sealed plan', NOTES);
    await files.updateFileContent(note.id, 'first words');
    const config = join(folder, 'vault.json');
    const original = await readFile(config, 'utf8');
    await spoil(config);
    await vault.refreshVaultConfig().catch(() => {});
    expect(vault.isUnlocked).toBe(true);
    expect(vault.sessionConfigLost).toBe(true);

    const edit = 'words that must never leave unsealed';
    await expect(files.updateFileContent(note.id, edit)).rejects.toBeInstanceOf(SaveRefusedError);
    await expect(files.createFile('Another plan', NOTES)).rejects.toThrow('Vault is locked');
    await expect(files.saveToStorage()).rejects.toThrow('Vault is locked');
    // The tree stays in memory: a reload while the file cannot be read keeps it.
    await files.loadFromStorage();
    expect(files.getNodeById(note.id)).toMatchObject({ content: 'first words' });
    expect(await anyFileContains(host.dataHome, edit)).toBe(false);
    expect(await anyFileContains(host.dataHome, 'Another plan')).toBe(false);
    expect(await runtimeBridge.storage.getValue(FILES_DATA_KEY)).toBeNull();
    expect((await filesUnder(host.dataHome)).filter((file) => file.includes('/documents/'))).toEqual([]);

    await rm(config, { recursive: true, force: true });
    await writeFile(config, original);
    await vault.refreshVaultConfig();
    expect(vault.sessionConfigLost).toBe(false);
    await files.updateFileContent(note.id, edit);
    expect(await anyFileContains(host.dataHome, edit)).toBe(false);
    await relock();
    expect(await files.loadContent(note.id)).toBe(edit);
  });

  it('shows new content only after it is saved; a failed save keeps the old state and can be retried', async () => {
    const { vault, files } = stores();
    const note = await files.createFile('Retry me', NOTES);
    await files.updateFileContent(note.id, 'first');
    const savedAt = files.getNodeById(note.id)!.updatedAt;

    // A non-empty directory where the document file goes makes the host's atomic rename fail.
    const documentFile = join(folder, vault.manifest!.docs[note.id]!.file);
    await rm(documentFile);
    await mkdir(documentFile);
    await writeFile(join(documentFile, 'blocker'), 'x');
    await expect(files.updateFileContent(note.id, 'second')).rejects.toThrow();
    expect(files.getNodeById(note.id)).toMatchObject({ content: 'first', updatedAt: savedAt });

    await rm(documentFile, { recursive: true });
    await files.updateFileContent(note.id, 'second');
    expect(files.getNodeById(note.id)!.content).toBe('second');
    expect(await files.loadContent(note.id)).toBe('second');
  });

  it('refuses a save during a critical operation with an error the editor can retry on', async () => {
    const { files } = stores();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const note = await files.createFile('Critical', NOTES);
    await files.updateFileContent(note.id, 'before');
    const end = criticalOperations.begin('Uploading vault');
    try {
      const refusal = files.updateFileContent(note.id, 'during');
      await expect(refusal).rejects.toBeInstanceOf(SaveRefusedError);
      await expect(refusal).rejects.toThrow(SAVE_PREVENTED_BY_CRITICAL_OPERATION);
      expect(warn).toHaveBeenCalledWith(SAVE_PREVENTED_BY_CRITICAL_OPERATION);
    } finally {
      end!();
    }
    expect(files.getNodeById(note.id)!.content).toBe('before');
    expect(await files.loadContent(note.id)).toBe('before');
    await files.updateFileContent(note.id, 'during');
    expect(await files.loadContent(note.id)).toBe('during');
  });

  it('treats documents inside a trashed folder as trashed, and restores the folder to where it was', async () => {
    const { files } = stores();
    const parent = await files.createFolder('Parent', NOTES);
    const trip = await files.createFolder('Trip', parent.id);
    const inside = await files.createFile('Packing list', trip.id);
    await files.toggleFavorite(inside.id);
    await files.setCurrentFile(inside);
    expect(files.liveDocumentIds.has(inside.id)).toBe(true);

    await files.moveToTrash(trip.id);
    expect(files.getNodeById(trip.id)).toMatchObject({ parentId: TRASH, originalParentId: parent.id });
    expect(files.getNodeById(inside.id)).toMatchObject({ parentId: trip.id, path: '回收站/Trip/Packing list' });
    expect(files.getNodeById(inside.id)!.deletedAt).toBeUndefined();
    expect(files.isNodeInTrash(inside.id)).toBe(true);
    expect(files.favoriteFiles.some((node) => node.id === inside.id)).toBe(false);
    expect(files.recentFiles.some((node) => node.id === inside.id)).toBe(false);
    expect(files.liveDocumentIds.has(inside.id)).toBe(false);
    // Nothing new can be put into a trashed folder: it lands in the notes root.
    expect((await files.createFile('Stray', trip.id)).parentId).toBe(NOTES);

    await relock();
    expect(files.isNodeInTrash(inside.id)).toBe(true);
    await files.restoreNode(trip.id);
    expect(files.getNodeById(trip.id)).toMatchObject({ parentId: parent.id, path: '文档/Parent/Trip' });
    expect(files.getNodeById(trip.id)!.deletedAt).toBeUndefined();
    expect(files.getNodeById(trip.id)!.originalParentId).toBeUndefined();
    expect(files.favoriteFiles.some((node) => node.id === inside.id)).toBe(true);
  });

  it('moves a document file to the vault trash and back, to the notes root when its folder is gone', async () => {
    const { vault, files } = stores();
    const drafts = await files.createFolder('Drafts', NOTES);
    const draft = await files.createFile('Draft', drafts.id);
    await files.updateFileContent(draft.id, 'draft body');

    await files.moveToTrash(draft.id);
    expect(vault.manifest!.docs[draft.id]).toMatchObject({ file: `trash/d_${draft.id}.enc`, deleted: true });
    await files.permanentlyDeleteNode(drafts.id);
    expect(files.getNodeById(drafts.id)).toBeUndefined();

    await files.restoreNode(draft.id);
    expect(files.getNodeById(draft.id)).toMatchObject({ parentId: NOTES, path: '文档/Draft' });
    expect(vault.manifest!.docs[draft.id]).toMatchObject({ file: `docs/d_${draft.id}.enc`, deleted: false });
    expect(await files.loadContent(draft.id)).toBe('draft body');
  });

  it('deletes for good inside the trash, and empties the trash including documents in trashed folders', async () => {
    const { vault, files } = stores();
    const deleted = catchDeletedEvents();
    const box = await files.createFolder('Box', NOTES);
    const nested = await files.createFile('Nested', box.id);
    const loose = await files.createFile('Loose', NOTES);
    const gone = await files.createFile('Gone', box.id);
    await files.updateFileContent(nested.id, 'nested body');

    await files.deleteNode(box.id);
    expect(files.getNodeById(box.id)!.parentId).toBe(TRASH);
    await files.deleteNode(gone.id);
    expect(files.getNodeById(gone.id)).toBeUndefined();
    expect(vault.manifest!.docs[gone.id]).toBeUndefined();
    expect(deleted).toEqual([[gone.id]]);

    await files.deleteNode(loose.id);
    const trashedBefore = files.getChildrenByParentId(TRASH).map((node) => node.id);
    expect(trashedBefore).toEqual(expect.arrayContaining([box.id, loose.id]));
    await files.emptyTrash();

    expect(files.getChildrenByParentId(TRASH)).toEqual([]);
    for (const id of [box.id, nested.id, loose.id]) expect(files.getNodeById(id)).toBeUndefined();
    for (const id of [nested.id, loose.id]) expect(vault.manifest!.docs[id]).toBeUndefined();
    expect(deleted[1]).toEqual(expect.arrayContaining([nested.id, loose.id]));
    const onDisk = (await filesUnder(folder)).join('\n');
    expect(onDisk).not.toContain(nested.id);
    expect(onDisk).not.toContain(loose.id);

    await relock();
    expect(files.getNodeById(nested.id)).toBeUndefined();
    expect(files.getNodeById(TRASH)).toBeDefined();
  });

  it('refuses folders beyond three levels with the depth message and leaves the tree as it was', async () => {
    const { files } = stores();
    const one = await files.createFolder('One', NOTES);
    const two = await files.createFolder('Two', one.id);
    const three = await files.createFolder('Three', two.id);
    const before = files.files;
    await expect(files.createFolder('Four', three.id)).rejects.toThrow('文件夹最多支持 3 级，当前操作会超过限制。');
    expect(files.files).toBe(before);
    expect(notifications.at(-1)).toMatchObject({ level: 'error', message: '文件夹最多支持 3 级，当前操作会超过限制。' });

    const tall = await files.createFolder('Tall', NOTES);
    await files.createFolder('Tall child', tall.id);
    expect(await files.moveNode(tall.id, two.id, 'inside')).toBe(false);
    expect(files.getNodeById(tall.id)!.parentId).toBe(NOTES);
    expect(await files.moveNode(tall.id, one.id, 'inside')).toBe(true);
    expect(files.getNodeById(tall.id)!.path).toBe('文档/One/Tall');
    expect(files.expandedFolders.has(one.id)).toBe(true);
    await vi.waitFor(async () => expect(await runtimeBridge.storage.getValue(EXPANDED_FOLDERS_KEY)).toContain(one.id));
  });

  it('keeps a folder opened just before the tree reloads', async () => {
    const { files } = stores();
    const folder = await files.createFolder('Opened late', NOTES);
    files.collapseFolder(folder.id);
    await files.loadFromStorage();
    files.expandFolder(folder.id);
    await files.loadFromStorage();
    expect(files.expandedFolders.has(folder.id)).toBe(true);

    // Opened while a reload is reading: the reload does not take it back.
    const reload = files.loadFromStorage();
    files.collapseFolder(folder.id);
    await reload;
    expect(files.expandedFolders.has(folder.id)).toBe(false);
  });

  /** The title sealed into a document's own file. */
  async function sealedTitle(id: string): Promise<string> {
    const { vault } = stores();
    const sealed = await readFile(join(folder, vault.manifest!.docs[id]!.file));
    const key = await vault.getDocKey(id);
    const record = JSON.parse(new TextDecoder().decode(await cryptoService.decryptBytes(new Uint8Array(sealed), key)));
    key.fill(0);
    return (record as { meta: { title: string } }).meta.title;
  }

  it('copies a folder with its bodies under new ids, each copy sealed under its own title', async () => {
    const { files } = stores();
    const source = await files.createFolder('Recipes', SNIPPETS);
    const soup = await files.createFile('Soup', source.id);
    await files.updateFileContent(soup.id, 'water, salt');
    const copy = await files.copyNode(source.id);
    expect(copy).toMatchObject({ name: 'Recipes (副本)', parentId: SNIPPETS });
    const copiedSoup = files.getChildrenByParentId(copy!.id)[0]!;
    expect(copiedSoup.id).not.toBe(soup.id);
    expect(copiedSoup.path).toBe('碎片记录/Recipes (副本)/Soup');
    expect(await files.loadContent(copiedSoup.id)).toBe('water, salt');
    expect(await sealedTitle(copiedSoup.id)).toBe('Soup');

    const single = await files.copyNode(soup.id);
    expect(single!.name).toBe('Soup (副本)');
    expect(await sealedTitle(single!.id)).toBe('Soup (副本)');
  });

  it('refuses a write to a document deleted for good as gone, so the editor can drop it', async () => {
    const { files } = stores();
    const note = await files.createFile('Short-lived', NOTES);
    await files.deleteNode(note.id);
    await files.deleteNode(note.id);
    await expect(files.updateFileContent(note.id, 'too late')).rejects.toBeInstanceOf(DocumentGoneError);
  });

  it('never brings the sample documents back once the user deleted them', async () => {
    const { files } = stores();
    for (const root of [NOTES, SNIPPETS, DIARIES]) {
      for (const child of files.getChildrenByParentId(root)) await files.deleteNode(child.id);
    }
    await files.emptyTrash();
    expect(files.files.map((node) => node.id).sort()).toEqual([NOTES, SNIPPETS, DIARIES, TRASH].sort());

    // What every editor page mount and every unlock runs.
    await files.init();
    await files.initSampleData();
    await relock();
    await files.initSampleData();
    expect(files.files.map((node) => node.id).sort()).toEqual([NOTES, SNIPPETS, DIARIES, TRASH].sort());
  });
});
