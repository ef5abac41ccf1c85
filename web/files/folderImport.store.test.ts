// @vitest-environment happy-dom
// Importing a folder of Markdown files into a real vault, through the host
// commands of zarel-bridge; the conversion needs a DOM, hence happy-dom.
import { mkdir, mkdtemp, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { bridgeMissing, type BridgeProcess } from '../runtime/testing/bridgeProcess';
import { notifications } from '../shell/notifications';
import { NOTES } from './fileNodes';
import { openVaultFixture, type VaultFixture } from './testing/vaultFixture';

const PASSWORD = 'folder import password';

let fixture: VaultFixture;
let host: BridgeProcess;
let folder: string;

beforeAll(async () => {
  if (bridgeMissing) return;
  fixture = await openVaultFixture(PASSWORD);
  ({ host, folder } = fixture);
  vi.spyOn(console, 'info').mockImplementation(() => {});
});

beforeEach(async () => {
  if (!bridgeMissing) await fixture.reset();
});

afterAll(async () => {
  await fixture?.stop();
  vi.restoreAllMocks();
});

const stores = () => fixture.stores();
const relock = () => fixture.relock();

describe.skipIf(bridgeMissing)('Markdown folder import into a vault', () => {
  async function sourceFolder(entries: Record<string, string>): Promise<string> {
    const root = await mkdtemp(join(host.dataHome, 'import-'));
    for (const [relative, text] of Object.entries(entries)) {
      await mkdir(join(root, relative, '..'), { recursive: true });
      await writeFile(join(root, relative), text);
    }
    return root;
  }

  it('imports the Markdown files with their folders, sealed, and sums up what it met', async () => {
    const { vault, files } = stores();
    const target = await files.createFolder('Imported', NOTES);
    const source = await sourceFolder({
      'readme.md': '# Read me\r\n\r\nimport-sealed-marker ![shot](shot.png)',
      'guides/setup.MD': '- [x] install\n- [ ] configure',
      'guides/deeper/more.md': '<details>kept as text</details>',
      'guides/other.md': 'second in guides',
      'notes.txt': 'not Markdown',
      'old.markdown': 'not taken either',
    });
    await files.importFolderByPath(source, target.id);

    const under = (id: string) => files.getChildrenByParentId(id).map((node) => `${node.type}:${node.name}`);
    expect(under(target.id).sort()).toEqual(['file:readme.md', 'folder:guides']);
    const guides = files.getChildrenByParentId(target.id).find((node) => node.name === 'guides')!;
    expect(under(guides.id).sort()).toEqual(['file:other.md', 'file:setup.MD', 'folder:deeper']);
    const readme = files.getChildrenByParentId(target.id).find((node) => node.name === 'readme.md')!;
    const content = JSON.parse(await files.loadContent(readme.id));
    expect(content.content[0]).toMatchObject({ type: 'heading', attrs: { level: 1 } });
    expect(notifications.at(-1)).toMatchObject({
      level: 'info',
      message: '已成功导入 4 个文件\n\n检测到以下特殊内容已处理：\n- 图片: 1 (需手动处理本地资源)\n- Toggle Block: 1 (已转为标题+列表)',
    });
    expect(await fixture.anyFileContains(folder, 'import-sealed-marker')).toBe(false);
    // Survives a lock: the tree and the bodies were stored.
    await relock();
    expect(files.getNodeById(readme.id)?.path).toBe('文档/Imported/readme.md');
    expect(await files.loadContent(readme.id)).toContain('import-sealed-marker');
    expect(vault.manifest!.nodes.some((node) => node.id === readme.id)).toBe(true);
  });

  it('creates nothing when a file lies deeper than the folder limit allows, or the folder is missing', async () => {
    const { files } = stores();
    const target = await files.createFolder('Shallow', NOTES);
    const before = files.files;
    await files.importFolderByPath(await sourceFolder({ 'a/b/c/too-deep.md': 'x', 'fine.md': 'y' }), target.id);
    expect(files.files).toBe(before);
    expect(notifications.at(-1)).toMatchObject({
      level: 'error',
      message: '导入目录超过 3 级文件夹限制，请调整目录结构后重试。',
    });

    vi.spyOn(console, 'error').mockImplementation(() => {});
    await files.importFolderByPath(join(host.dataHome, 'no-such-folder'), target.id);
    expect(files.files).toBe(before);
    expect(notifications.at(-1)?.level).toBe('error');

    await files.importFolderByPath(await sourceFolder({ 'only.txt': 'x' }), target.id);
    expect(notifications.at(-1)).toMatchObject({ level: 'info', message: '未检测到可导入的 Markdown 文件。' });
  });

  it('is refused while the vault is locked, before any dialog', async () => {
    const { vault, files } = stores();
    await vault.lock();
    await files.importFolder(NOTES);
    expect(notifications.at(-1)).toMatchObject({ level: 'error', message: '请先解锁当前保险库，再导入文档。' });
    expect(await vault.unlockVault(PASSWORD)).toBe(true);
    await vi.waitFor(() => expect(files.files.length).toBeGreaterThan(0));
  });
});
