// The workspace store over a real vault, through the host commands of zarel-bridge.
import { mkdir, readdir, readFile, stat, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { createPinia, setActivePinia } from 'pinia';
import { watch } from 'vue';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { bridgeMissing } from '../runtime/testing/bridgeProcess';
import { accept, cancel, pendingConfirmation } from '../shell/confirmation';
import { onBeforeLock } from '../vault/beforeLock';
import { cryptoService } from '../vault/crypto/cryptoService';
import { useVaultStore } from '../vault/vaultStore';
import type { WorkspaceData } from './model/types';
import {
  DEV_WORKSPACE_DIR,
  readWorkspaceData,
  sealWorkspaceData,
  WORKSPACE_DATA_FILE,
  WORKSPACE_META_FILE,
} from './storage/workspaceFiles';
import { getTemplate } from './templates/templateCatalogue';
import { openWorkspaceFixture, type WorkspaceFixture } from './testing/workspaceFixture';
import { useWorkspaceStore } from './workspaceStore';

const PASSWORD = 'workspace store password';
const SECRET = 'pw-Þ9$shh';

// Key derivations on a busy machine can take seconds; the timeouts only keep a hung bridge from blocking the run.
describe.skipIf(bridgeMissing)('workspace store in a vault', { timeout: 60_000 }, () => {
  let fixture: WorkspaceFixture;
  let folder: string;

  beforeAll(async () => {
    fixture = await openWorkspaceFixture(PASSWORD);
    folder = fixture.folder;
  }, 120_000);

  afterAll(async () => {
    await fixture?.stop();
  });

  afterEach(() => cancel());

  /** The vault unlocked with an empty workspace loaded: each test starts from its own. */
  async function openVault() {
    const stores = await fixture.openWorkspace();
    expect(stores.workspace.projects).toEqual([]);
    return stores;
  }

  const onDisk = (path: string) => join(folder, path);
  /** The copies kept in the vault's "backups" folder. */
  const backups = () => readdir(onDisk('backups')).catch(() => [] as string[]);

  async function storedData(): Promise<WorkspaceData> {
    const key = useVaultStore().masterKey!.slice();
    const files = {
      exists: (path: string) => runtimeBridge.vault.exists(path),
      mkdir: (path: string) => runtimeBridge.vault.mkdir(path),
      readText: (path: string) => runtimeBridge.vault.readText(path),
      writeVaultText: () => Promise.reject(new Error('read only')),
    };
    return (await readWorkspaceData(files, key)) as WorkspaceData;
  }

  it('starts empty without writing anything, and stores projects and items sealed', async () => {
    const { workspace } = await openVault();
    expect(workspace.projects).toEqual([]);
    expect(workspace.loadError).toBeNull();
    await expect(stat(onDisk(DEV_WORKSPACE_DIR))).rejects.toThrow();

    const project = await workspace.addProject(undefined, 'Storefront', { affiliation: ' ACME ', tags: ['shop'] });
    await workspace.setCurrentProject(project.id);
    const draft = workspace.newItemDraft('database');
    const item = await workspace.addItemToCurrentContext({ ...draft, name: 'Orders DB', fields: { ...draft.fields, host: 'db.internal', database: 'orders', username: 'app', password: SECRET } });
    expect(item).toMatchObject({ workspaceId: `project:${project.id}`, projectId: project.id, lifecycleEvents: [{ type: 'created' }] });

    const meta = JSON.parse(await readFile(onDisk(WORKSPACE_META_FILE), 'utf8'));
    expect(meta).toEqual({ projects: [expect.objectContaining({ name: 'Storefront', affiliation: 'ACME' })], recentProjectIds: [project.id] });
    expect(await fixture.vaultHolds(SECRET)).toBe(false);
    expect(await fixture.vaultHolds('Orders DB')).toBe(false);

    await fixture.relock();
    expect(workspace.currentProjectId).toBe(project.id);
    expect(workspace.currentItems).toEqual([item]);
  });

  it('clears the workspace from memory when the vault locks, after writes already asked for have landed', async () => {
    const { vault, workspace } = await openVault();
    const project = await workspace.addProject(undefined, 'Infra');
    const pending = workspace.addProjectItem(project.id, { type: 'server', name: 'Bastion', fields: { host: '10.0.0.2', password: SECRET } });
    const seenWhileLocked: number[] = [];
    watch(
      () => vault.isUnlocked,
      (unlocked) => {
        if (!unlocked) seenWhileLocked.push(workspace.projects.length + workspace.projectSpace.length);
      },
      { flush: 'sync' },
    );
    await vault.lock();
    await pending;

    expect(seenWhileLocked).toEqual([0]);
    expect(workspace.projects).toEqual([]);
    expect(workspace.workspaceData.projectItems).toEqual({});
    expect(workspace.currentProjectId).toBeNull();
    expect(workspace.getItemById('anything')).toBeUndefined();
    await expect(workspace.addProject(undefined, 'While locked')).rejects.toThrow('Vault is locked');
    await expect(workspace.init()).rejects.toThrow('Vault is locked');

    expect(await vault.unlockVault(PASSWORD)).toBe(true);
    await workspace.init();
    expect(workspace.projectSpace[0]!.items.map((entry) => entry.name)).toEqual(['Bastion']);
  });

  it.each([
    ['the next unlock', false],
    ['the app ended while locked', true],
  ])('keeps a form left unsaved at lock sealed, and gives it back once after %s', async (_, restarted) => {
    const held = { draft: { type: 'account' as const, name: 'Draft', fields: { password: SECRET } }, itemId: 'item-1' };
    let { vault, workspace } = await openVault();
    const releaseHook = onBeforeLock(() => workspace.holdUnsavedForm(held));
    try {
      await vault.lock();
    } finally {
      releaseHook();
    }
    await expect(workspace.takeHeldForm()).rejects.toThrow('Vault is locked');
    expect(await fixture.anyFileContains(fixture.host.dataHome, SECRET)).toBe(false);
    if (restarted) {
      // A new page: nothing of the last one's memory is left.
      setActivePinia(createPinia());
      ({ vault, workspace } = { vault: useVaultStore(), workspace: useWorkspaceStore() });
      await vault.init();
    }
    expect(await vault.unlockVault(PASSWORD)).toBe(true);
    await workspace.init();
    expect(await workspace.takeHeldForm()).toEqual(held);
    expect(await workspace.takeHeldForm()).toBeNull();
  });

  it('lands every one of several quick changes, in the order they were made', async () => {
    const { workspace } = await openVault();
    const project = await workspace.addProject(undefined, 'Burst');
    const first = await workspace.addProjectItem(project.id, { type: 'website', name: 'Site 0', fields: { url: 'https://s0.example' } });
    const hostWrites = vi.spyOn(runtimeBridge.vault, 'writeText');
    // None of these waits for another: each changes memory at once and asks for a write.
    const burst: Promise<unknown>[] = [
      ...[1, 2, 3, 4].map((index) =>
        workspace.addProjectItem(project.id, { type: 'website', name: `Site ${index}`, fields: { url: `https://s${index}.example` } }),
      ),
      workspace.updateProjectItem(project.id, first.id, { name: 'Renamed' }),
      workspace.addProject(undefined, 'Second'),
      workspace.addProjectItem(project.id, { type: 'website', name: 'Short-lived', fields: { url: 'https://gone.example' } }),
    ];
    const shortLived = workspace.workspaceData.projectItems[project.id]!.at(-1)!;
    expect(shortLived.name).toBe('Short-lived');
    burst.push(workspace.deleteProjectItem(project.id, shortLived.id));
    await Promise.all(burst);
    // A write waiting its turn takes in the changes made meanwhile.
    expect(hostWrites.mock.calls.filter(([path]) => path === WORKSPACE_DATA_FILE).length).toBeLessThanOrEqual(2);

    const stored = await storedData();
    expect(stored.projects.map((entry) => entry.name)).toEqual(['Burst', 'Second']);
    expect(stored.projectItems[project.id]!.map((entry) => entry.name)).toEqual(['Renamed', 'Site 1', 'Site 2', 'Site 3', 'Site 4']);
    const meta = JSON.parse(await readFile(onDisk(WORKSPACE_META_FILE), 'utf8'));
    expect(meta.projects.map((entry: { name: string }) => entry.name)).toEqual(['Burst', 'Second']);
  });

  it('keeps changes made while a reload reads the files, and reads again once they have landed', async () => {
    const { workspace } = await openVault();
    const project = await workspace.addProject(undefined, 'Racing');
    const kept = await workspace.addProjectItem(project.id, { type: 'website', name: 'Before', fields: { url: 'https://before.example' } });
    const readText = runtimeBridge.vault.readText.bind(runtimeBridge.vault);
    let changesDuringRead: Promise<unknown> | null = null;
    const reads = vi.spyOn(runtimeBridge.vault, 'readText').mockImplementation((path) => {
      // The host is asked for the old file first; the user's changes come while it answers.
      const answer = readText(path);
      if (path === WORKSPACE_DATA_FILE && !changesDuringRead) {
        changesDuringRead = Promise.all([
          workspace.addProjectItem(project.id, { type: 'website', name: 'Added meanwhile', fields: { url: 'https://new.example' } }),
          workspace.updateProjectItem(project.id, kept.id, { name: 'Renamed meanwhile' }),
        ]);
      }
      return answer;
    });
    await workspace.reloadFromDisk();
    await changesDuringRead;
    reads.mockRestore();
    const names = () => workspace.workspaceData.projectItems[project.id]!.map((item) => item.name);
    expect(names()).toEqual(['Renamed meanwhile', 'Added meanwhile']);

    // The next change writes the workspace as memory holds it: nothing made during the reload is lost.
    await workspace.addProjectItem(project.id, { type: 'website', name: 'After', fields: { url: 'https://after.example' } });
    await fixture.relock();
    expect(names()).toEqual(['Renamed meanwhile', 'Added meanwhile', 'After']);
  });

  it.each([
    ['text that is not a sealed record', async () => 'not json at all', '工作区文件解析失败: dev-workspace/workspace.enc'],
    [
      'a record sealed under another key',
      async () => sealWorkspaceData({ schemaVersion: 3 } as WorkspaceData, await cryptoService.generateKey()),
      'ciphertext cannot be decrypted',
    ],
    [
      'a sealed record whose plaintext is not JSON',
      async () => {
        const subKey = await cryptoService.deriveSubKey(useVaultStore().masterKey!, 'dev-workspace-v2');
        return JSON.stringify(await cryptoService.encrypt('{"projects": [', subKey));
      },
      '工作区文件解密后内容损坏: dev-workspace/workspace.enc',
    ],
  ])('keeps and reports a workspace file holding %s, and writes nothing', async (_case, damaged, message) => {
    const { workspace } = await openVault();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await workspace.addProject(undefined, 'Before damage');
    const bytes = await damaged();
    await writeFile(onDisk(WORKSPACE_DATA_FILE), bytes);
    const metaBefore = await readFile(onDisk(WORKSPACE_META_FILE), 'utf8');

    await workspace.reloadFromDisk();
    expect(workspace.loadError).toContain(message);
    expect(errors).toHaveBeenCalled();
    expect(workspace.projects).toEqual([]);
    const readOnly = '开发工作台数据读取失败，当前不能保存更改。';
    await expect(workspace.addProject(undefined, 'Over the damage')).rejects.toThrow(readOnly);
    const emptyPackage = { kind: 'dev-workspace-package', meta: { projects: [], recentProjectIds: [] }, workspaceData: {} };
    await expect(workspace.importPackage(emptyPackage)).rejects.toThrow(readOnly);
    expect(() => workspace.getPackage()).toThrow(readOnly);

    await fixture.relock();
    expect(workspace.loadError).toContain(message);
    expect(await readFile(onDisk(WORKSPACE_DATA_FILE), 'utf8')).toBe(bytes);
    expect(await readFile(onDisk(WORKSPACE_META_FILE), 'utf8')).toBe(metaBefore);
  });

  it('upgrades an older workspace on load and writes it back at once', async () => {
    const { vault, workspace } = await openVault();
    const old = {
      schemaVersion: 2,
      projects: [{ id: 'p1', name: 'Legacy' }],
      projectItems: {
        p1: [{ id: 'k1', type: 'devaccess', templateId: 'ssh-key', name: 'Deploy key', host: 'git.example', privateKey: SECRET }],
      },
      personalItems: [{ id: 'r1', type: 'server', name: 'Rotating', lastRotatedAt: 1000, rotationIntervalDays: 1, nextRotationAt: 5 }],
    };
    await mkdir(onDisk(DEV_WORKSPACE_DIR));
    const oldFile = await sealWorkspaceData(old as unknown as WorkspaceData, vault.masterKey!);
    await writeFile(onDisk(WORKSPACE_DATA_FILE), oldFile);
    const backupsBefore = await backups();

    await workspace.reloadFromDisk();
    await workspace.settle();
    // The file as it was stays on this device, sealed as it was, before the new layout is written over it.
    const kept = (await backups()).filter((name) => !backupsBefore.includes(name));
    expect(kept).toEqual([expect.stringMatching(/^workspace-upgrade-\d+\.enc$/)]);
    expect(await readFile(onDisk(`backups/${kept[0]}`), 'utf8')).toBe(oldFile);
    const stored = await storedData();
    expect(stored.schemaVersion).toBe(3);
    expect(stored.projectItems.p1![0]).toMatchObject({
      id: 'k1',
      type: 'server',
      templateId: 'server',
      categoryId: 'infrastructure',
      fields: { serverType: 'ssh', authType: 'key', port: 22, host: 'git.example', privateKey: SECRET },
    });
    expect(stored.projectItems.p1![0]).not.toHaveProperty('host');
    expect(stored.personalItems[0]!.nextRotationAt).toBe(1000 + 86_400_000);
    expect(workspace.getItemById('k1')?.fields.serverType).toBe('ssh');
  });

  it('moves, rotates and links items, and drops the links of deleted documents', async () => {
    const { workspace } = await openVault();
    const from = await workspace.addProject(undefined, 'From');
    const to = await workspace.addProject(undefined, 'To');
    await workspace.setCurrentProject(from.id);
    const item = await workspace.addItemToCurrentContext({
      type: 'apikey',
      name: 'Key',
      expiresAt: 1,
      rotationIntervalDays: 30,
      fields: { provider: 'x', key: 'k' },
    });
    const rotated = await workspace.markItemRotated(item.id, 'scheduled');
    expect(rotated).toMatchObject({ status: 'expired', lifecycleEvents: [{ type: 'created' }, { type: 'rotated', note: 'scheduled' }] });
    expect(rotated!.nextRotationAt! - rotated!.lastRotatedAt!).toBe(30 * 86_400_000);

    expect(await workspace.moveItemToProject(item.id, 'nowhere')).toBe(false);
    expect(await workspace.moveItemToProject(item.id, to.id)).toBe(true);
    expect(workspace.getItemById(item.id)).toMatchObject({ projectId: to.id, workspaceId: `project:${to.id}` });
    expect(workspace.currentItems).toEqual([]);

    const link = await workspace.addProjectDocumentLink({ projectId: from.id, documentId: 'doc-1', relationType: 'api' });
    expect(await workspace.addProjectDocumentLink({ projectId: from.id, documentId: 'doc-1' })).toBe(link);
    await workspace.addProjectDocumentLink({ projectId: to.id, documentId: 'doc-2' });
    await workspace.deleteProjectDocumentLinksForDocument(['doc-1']);
    expect(workspace.workspaceData.projectDocumentLinks.map((entry) => entry.documentId)).toEqual(['doc-2']);

    workspace.touchItem(item.id);
    expect(workspace.getItemLastUsedAt(item.id)).toBeGreaterThan(0);

    await workspace.deleteProject(to.id);
    expect(workspace.getItemById(item.id)).toBeUndefined();
    expect(workspace.workspaceData.projectDocumentLinks).toEqual([]);
    expect(workspace.recentProjectIds).toEqual([from.id]);
    expect((await storedData()).projects.map((project) => project.name)).toEqual(['From']);
  });

  it('moves deleted items and projects to the trash, restores them where they were, and empties it for good', async () => {
    const { workspace } = await openVault();
    const shop = await workspace.addProject(undefined, 'Shop');
    const item = await workspace.addProjectItem(shop.id, { type: 'account', templateId: 'login-account', name: 'Admin', fields: { username: 'root', password: SECRET } });
    const kept = await workspace.addProjectItem(shop.id, { type: 'website', name: 'Site', fields: { url: 'https://shop.example' } });
    await workspace.addProjectDocumentLink({ projectId: shop.id, documentId: 'doc-1' });

    expect(await workspace.deleteProjectItem(shop.id, item.id)).toBe(true);
    expect(workspace.trash.map((entry) => [entry.kind, entry.id])).toEqual([['item', item.id]]);
    expect(await workspace.restoreFromTrash(item.id)).toBe('project');
    expect(workspace.workspaceData.projectItems[shop.id]!.map((entry) => entry.name)).toEqual(['Site', 'Admin']);
    expect(workspace.trash).toEqual([]);

    await workspace.deleteProjectItem(shop.id, item.id);
    await workspace.deleteProject(shop.id);
    expect(workspace.projects).toEqual([]);
    expect(workspace.trash.map((entry) => [entry.kind, entry.id])).toEqual([['item', item.id], ['project', shop.id]]);
    // The item's project is in the trash too: the item comes back in the personal space.
    expect(await workspace.restoreFromTrash(item.id)).toBe('personal');
    expect(workspace.workspaceData.personalItems.map((entry) => entry.name)).toEqual(['Admin']);

    await fixture.relock();
    expect(await workspace.restoreFromTrash(shop.id)).toBe('project');
    expect(workspace.projects.map((project) => project.name)).toEqual(['Shop']);
    expect(workspace.workspaceData.projectItems[shop.id]).toEqual([kept]);
    expect(workspace.getProjectDocumentLinks(shop.id).map((link) => link.documentId)).toEqual(['doc-1']);

    await workspace.deleteProjectItem(shop.id, kept.id);
    await workspace.purgeFromTrash(kept.id);
    await workspace.deleteProject(shop.id);
    await workspace.purgeFromTrash();
    expect(workspace.trash).toEqual([]);
    await fixture.relock();
    expect(workspace.trash).toEqual([]);
    expect(workspace.getItemById(kept.id)).toBeUndefined();
  });

  it('keeps every replaced secret in the item history, sealed, and gives one back on request', async () => {
    const { workspace } = await openVault();
    workspace.setWorkspaceScope('personal');
    const item = await workspace.addItemToCurrentContext({
      type: 'platform',
      templateId: 'payment',
      name: 'Checkout',
      fields: { provider: 'stripe', metadata: { publishableKey: 'pk_1', secretKey: 'sk-old' }, password2: 'loose-old' },
    });
    await workspace.updateItemInCurrentContext(item.id, { name: 'Checkout (renamed)' });
    expect(workspace.getItemById(item.id)!.secretHistory).toBeUndefined();
    await workspace.updateItemInCurrentContext(item.id, {
      fields: { ...workspace.getItemById(item.id)!.fields, metadata: { publishableKey: 'pk_2', secretKey: 'sk-new' }, password2: 'loose-new' },
    });
    const history = workspace.getItemById(item.id)!.secretHistory!;
    // A publishable key is no secret; the secret key and the loose password are.
    expect(history.map((entry) => [entry.key, entry.value])).toEqual([
      ['metadata.secretKey', 'sk-old'],
      ['password2', 'loose-old'],
    ]);
    // A draft cannot rewrite the history.
    await workspace.updateItemInCurrentContext(item.id, { secretHistory: [] });
    expect(workspace.getItemById(item.id)!.secretHistory).toEqual(history);

    const restored = await workspace.restoreSecret(item.id, history[0]!.id);
    expect(restored!.fields.metadata).toEqual({ publishableKey: 'pk_2', secretKey: 'sk-old' });
    expect(restored!.secretHistory!.map((entry) => entry.value)).toEqual(['sk-old', 'loose-old', 'sk-new']);
    expect(await fixture.vaultHolds('sk-old')).toBe(false);
    await fixture.relock();
    expect(workspace.getItemById(item.id)!.secretHistory).toEqual(restored!.secretHistory);
  });

  it('keeps custom templates with the workspace and refuses to delete one in use', async () => {
    const { workspace } = await openVault();
    const template = await workspace.addCustomTemplate({
      name: 'Feature flags',
      formType: 'apikey',
      fields: [{ key: 'sdkKey', label: 'SDK key', type: 'password', secret: true }],
    });
    expect(template.id).toMatch(/^custom-/);
    workspace.setWorkspaceScope('personal');
    const item = await workspace.addItemToCurrentContext({ type: 'apikey', templateId: template.id, name: 'Flags', sdkKey: SECRET });
    expect(item.fields).toEqual({ sdkKey: SECRET });
    await expect(workspace.deleteCustomTemplate(template.id)).rejects.toThrow('该模板仍被配置使用，无法删除');

    await fixture.relock();
    expect(getTemplate(template.id)?.name).toBe('Feature flags');
    workspace.setWorkspaceScope('personal');
    expect(await workspace.deleteItemInCurrentContext(item.id)).toBe(true);
    expect(await workspace.deleteCustomTemplate(template.id)).toBe(true);
    expect(getTemplate(template.id)).toBeUndefined();
  });

  it('exports the package only after a confirmation that warns of plaintext secrets, and imports it into an emptied workspace', async () => {
    const { workspace } = await openVault();
    const project = await workspace.addProject(undefined, 'Exported', { tags: ['a'] });
    await workspace.setCurrentProject(project.id);
    await workspace.addItemToCurrentContext({ type: 'account', name: 'Admin', fields: { username: 'root', password: SECRET } });
    await workspace.addProjectDocumentLink({ projectId: project.id, documentId: 'doc-9' });
    const packagePath = join(fixture.host.dataHome, 'package.json');
    await fixture.answerDialogs({ export_secret_file: packagePath, import_json_file: packagePath });

    const declined = workspace.exportPackageToFile();
    await vi.waitFor(() => expect(pendingConfirmation.value).not.toBeNull());
    const question = pendingConfirmation.value!.input as { message: string; tone: string };
    expect(question.tone).toBe('danger');
    expect(question.message).toContain('明文');
    cancel();
    expect(await declined).toBe('cancelled');
    await expect(stat(packagePath)).rejects.toThrow();
    // A closed save dialog is no failure; a file that cannot be written is.
    for (const [answer, outcome] of [
      [null, 'cancelled'],
      [join(fixture.host.dataHome, 'no such folder', 'package.json'), 'failed'],
    ] as const) {
      await fixture.answerDialogs({ export_secret_file: answer });
      const attempt = workspace.exportPackageToFile().then((result) => result, () => 'failed');
      await vi.waitFor(() => expect(pendingConfirmation.value).not.toBeNull());
      accept();
      expect(await attempt).toBe(outcome);
    }
    await fixture.answerDialogs({ export_secret_file: packagePath, import_json_file: packagePath });

    const exported = workspace.exportPackageToFile();
    await vi.waitFor(() => expect(pendingConfirmation.value).not.toBeNull());
    accept();
    expect(await exported).toBe('done');
    const written = JSON.parse(await readFile(packagePath, 'utf8'));
    // Every secret is in it: readable by its owner alone.
    expect((await stat(packagePath)).mode & 0o777).toBe(0o600);
    expect(written).toMatchObject({ kind: 'dev-workspace-package', meta: { recentProjectIds: [project.id] } });
    const before = structuredClone(workspace.workspaceData);

    const { workspace: other } = await openVault();
    await other.addProject(undefined, 'Replaced by the import');
    await other.settle();
    const replacedFile = await readFile(onDisk(WORKSPACE_DATA_FILE), 'utf8');
    const backupsBefore = await backups();
    await expect(other.importPackage({ ...written, kind: 'wrong' })).rejects.toThrow('Invalid dev workspace package kind: wrong');
    expect(other.projects.map((entry) => entry.name)).toEqual(['Replaced by the import']);
    const hostLog = vi.spyOn(runtimeBridge.debug, 'log');
    const imported = other.importPackageFromFile();
    await vi.waitFor(() => expect(pendingConfirmation.value).not.toBeNull());
    expect((pendingConfirmation.value!.input as { message: string }).message).toContain('1 个项目、1 条配置');
    accept();
    expect(await imported).toBe('done');
    expect(other.workspaceData).toEqual(before);
    expect(other.currentProjectId).toBe(project.id);
    expect(await storedData()).toEqual(before);
    const kept = (await backups()).filter((name) => !backupsBefore.includes(name));
    expect(kept).toEqual([expect.stringMatching(/^workspace-import-\d+\.enc$/)]);
    expect(await readFile(onDisk(`backups/${kept[0]}`), 'utf8')).toBe(replacedFile);
    // The host's log names no file inside the vault.
    const logged = hostLog.mock.calls.map(([line]) => line);
    expect(logged.some((line) => line.includes('dev workspace'))).toBe(true);
    for (const line of logged) expect(line).not.toMatch(/backups\/|\.enc\b/);
  });
});
