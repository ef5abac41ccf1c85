// @vitest-environment happy-dom
// The storage settings panel as a user meets it: opening it stores nothing,
// the first change stores the form as shown, and the provider chosen comes
// back the next time the panel opens.
import { createPinia, type Pinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { nextTick } from 'vue';
import { notifications } from '../shell/notifications';
import { changeField as change, fieldOf as field, mountInPage, unmountAll } from '../shell/testing/pageMount';
import StorageSettingsPanel from './StorageSettingsPanel.vue';
import { useSettingsStore } from './settingsStore';

const CONFIG = 'zarel-s3-config';
const BEIJING = 'https://oss-cn-beijing.aliyuncs.com';

/** The panel as after a restart: fresh stores over the same local storage. */
async function openPanel(pinia: Pinia = createPinia()): Promise<HTMLElement> {
  unmountAll();
  return (await mountInPage(StorageSettingsPanel, {}, pinia)).root;
}

const stored = () => JSON.parse(localStorage.getItem(CONFIG) ?? 'null') as Record<string, unknown>;

beforeEach(() => localStorage.clear());

afterEach(unmountAll);

describe('storage settings panel', () => {
  it('stores nothing when it only opens, and the form as shown at the first change', async () => {
    localStorage.setItem(CONFIG, JSON.stringify({ bucket: 'notes', enabled: true }));
    const pinia = createPinia();
    useSettingsStore(pinia);
    const before = localStorage.getItem(CONFIG);

    const root = await openPanel(pinia);
    expect(field(root, 's3-region').value).toBe('cn-beijing');
    expect(field(root, 's3-endpoint').value).toBe(BEIJING);
    expect(localStorage.getItem(CONFIG)).toBe(before);
    expect(stored()).toMatchObject({ region: '', endpoint: '', bucket: 'notes' });

    await change(root, 's3-bucket', 'journal');
    expect(stored()).toMatchObject({ provider: 'aliyun', region: 'cn-beijing', endpoint: BEIJING, bucket: 'journal', enabled: true });
  });

  it('while cloud sync runs, a new bucket or endpoint is held until saved; other fields apply at once', async () => {
    localStorage.setItem(CONFIG, JSON.stringify({ provider: 'custom', endpoint: 'https://s3.one.example', bucket: 'notes', enabled: true, syncEnabled: true }));
    const pinia = createPinia();
    const settings = useSettingsStore(pinia);
    const root = await openPanel(pinia);

    for (const partial of ['n', 'no', 'not', 'note', 'notes-2']) await change(root, 's3-bucket', partial);
    await change(root, 's3-endpoint', 'https://s3.two.example');
    await change(root, 's3-upload-path', 'img');
    expect(settings.s3Config).toMatchObject({ bucket: 'notes', endpoint: 'https://s3.one.example', uploadPath: 'img' });
    expect(stored()).toMatchObject({ bucket: 'notes', endpoint: 'https://s3.one.example', uploadPath: 'img' });
    expect(root.querySelector('[data-testid=s3-target-pending]')).not.toBeNull();

    (root.querySelector('[data-testid=s3-target-discard]') as HTMLButtonElement).click();
    await nextTick();
    expect(field(root, 's3-bucket').value).toBe('notes');
    expect(root.querySelector('[data-testid=s3-target-pending]')).toBeNull();

    await change(root, 's3-bucket', 'archive');
    // The save asks for every field of the connection first.
    await change(root, 's3-access-key', 'AKID');
    await change(root, 's3-secret-key', 'secret');
    await change(root, 's3-region', 'us-east-1');
    (root.querySelector('[data-testid=s3-target-save]') as HTMLButtonElement).click();
    await vi.waitFor(() => expect(settings.s3Config.bucket).toBe('archive'));
    expect(stored()).toMatchObject({ bucket: 'archive', accessKeyId: '', secretAccessKey: '' });
  });

  it('with cloud sync off, every edit is the stored profile at once', async () => {
    localStorage.setItem(CONFIG, JSON.stringify({ provider: 'custom', endpoint: 'https://s3.one.example', bucket: 'notes', enabled: true }));
    const root = await openPanel();
    await change(root, 's3-bucket', 'journal');
    expect(stored()).toMatchObject({ bucket: 'journal' });
    expect(root.querySelector('[data-testid=s3-target-pending]')).toBeNull();
  });

  it('says when a bucket name is one S3 would not accept, and tests nothing with it', async () => {
    localStorage.setItem(CONFIG, JSON.stringify({ provider: 'custom', endpoint: 'https://s3.one.example', region: 'us-east-1', bucket: 'notes', enabled: true }));
    const pinia = createPinia();
    const settings = useSettingsStore(pinia);
    const testConnection = vi.spyOn(settings, 'testS3Connection');
    const root = await openPanel(pinia);
    await change(root, 's3-access-key', 'AKID');
    await change(root, 's3-secret-key', 'secret');
    const warning = () => root.querySelector('[data-testid=s3-bucket-invalid]')?.textContent?.trim() ?? null;
    const invalidText = 'Bucket 名称格式不正确：应为 3–63 个小写字母、数字、点（.）或短横线（-），并以字母或数字开头和结尾。';
    expect(warning()).toBeNull();

    for (const bucket of ['x@127.0.0.1:9000#', 'Notes', 'ab']) {
      await change(root, 's3-bucket', bucket);
      expect(warning(), bucket).toBe(invalidText);
      (root.querySelector('[data-testid=s3-test]') as HTMLButtonElement).click();
      await nextTick();
      expect(notifications.at(-1), bucket).toMatchObject({ level: 'error', message: invalidText });
    }
    expect(testConnection).not.toHaveBeenCalled();

    await change(root, 's3-bucket', 'my.notes-1');
    expect(warning()).toBeNull();
  });

  it('keeps the largest file a transfer may move, and refuses a size the host would not take', async () => {
    const pinia = createPinia();
    const settings = useSettingsStore(pinia);
    const root = await openPanel(pinia);
    const input = field(root, 's3-max-object') as HTMLInputElement;
    expect(input.value).toBe('512');
    for (const [typed, kept] of [['64', 64], ['0', 64], ['1.5', 64], ['65537', 64], ['', 64], ['65536', 65536]] as const) {
      input.value = typed;
      input.dispatchEvent(new Event('change'));
      await nextTick();
      expect(input.value, typed).toBe(String(kept));
      expect(settings.s3Config.maxObjectMiB, typed).toBe(kept);
    }
    expect(stored().maxObjectMiB).toBe(65536);
    // Every host command gets the profile as its config.
    expect(settings.getS3ConfigSnapshot().maxObjectMiB).toBe(65536);
  });

  it('opens on the provider chosen last, even one that left no endpoint behind', async () => {
    let root = await openPanel();
    await change(root, 's3-provider', 'custom');
    root = await openPanel();
    expect(field(root, 's3-provider').value).toBe('custom');
    expect(field(root, 's3-endpoint').value).toBe('');

    await change(root, 's3-provider', 'tencent');
    root = await openPanel();
    expect(field(root, 's3-provider').value).toBe('tencent');
    expect(field(root, 's3-region').value).toBe('ap-guangzhou');
    expect(field(root, 's3-endpoint').value).toBe('https://cos.ap-guangzhou.myqcloud.com');
  });
});
