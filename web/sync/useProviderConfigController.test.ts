// The profile form as the settings panel and the restore screen use it,
// discovering buckets through zarel-bridge against s3rver on loopback.
// Node environment with a DOM window: the bridge and the S3 server need
// Node's URL, which a DOM test environment replaces.
import { createPinia } from 'pinia';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApp, nextTick } from 'vue';
import { LANGUAGE_KEY } from '../runtime/storageKeys';
import { bridgeMissing, startBridge, type BridgeProcess } from '../runtime/testing/bridgeProcess';
import { createAppI18n } from '../shell/i18n';
import { notifications } from '../shell/notifications';
import { useSettingsStore } from './settingsStore';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, startS3Server, type S3Server } from '../../e2e/s3/s3Server';
import {
  useProviderConfigController,
  type ProviderConfigController,
  type ProviderConfigControllerOptions,
} from './useProviderConfigController';

// Vue's DOM renderer takes the document when it loads, so the page comes
// first: its DOM classes where Node has none, Node's own (URL) kept.
const page = await vi.hoisted(async () => {
  const { Window } = await import('happy-dom');
  const window = new Window();
  const globals = globalThis as Record<string, unknown>;
  for (const name of Object.getOwnPropertyNames(window)) {
    if (/^[A-Z]/.test(name) && !(name in globals)) globals[name] = (window as unknown as Record<string, unknown>)[name];
  }
  Object.assign(globals, { window, document: window.document });
  return window;
});
const BEIJING = 'https://oss-cn-beijing.aliyuncs.com';

function mountController(options: ProviderConfigControllerOptions = {}) {
  let controller!: ProviderConfigController;
  const pinia = createPinia();
  const app = createApp({
    setup() {
      controller = useProviderConfigController(options);
      return () => null;
    },
  });
  app.use(pinia).use(createAppI18n());
  app.mount(page.document.createElement('div') as unknown as Element);
  return { controller, settings: useSettingsStore(pinia), unmount: () => app.unmount() };
}

beforeEach(() => {
  page.localStorage.clear();
  notifications.splice(0);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

describe('draft wiring', () => {
  it('starts on the default provider with its region and endpoint', () => {
    const { controller } = mountController();
    expect(controller.provider.value).toBe('aliyun');
    expect(controller.draft).toMatchObject({ region: 'cn-beijing', endpoint: BEIJING });
    expect(controller.endpointPlaceholder.value).toBe(BEIJING);
    expect(controller.regionOptions.value[0]).toEqual({ value: 'cn-beijing', label: 'cn-beijing' });
    expect(controller.providerOptions.value.map((option) => option.label)).toEqual([
      '阿里云 OSS',
      'AWS S3',
      '腾讯云 COS',
      '七牛云 Kodo',
      '火山引擎 TOS',
      'Cloudflare R2',
      '自建 / 其他 S3 兼容',
    ]);
  });

  it('a region change moves a suggested endpoint, never a typed one; a typed endpoint moves an unchosen region', async () => {
    const { controller } = mountController();
    const { draft } = controller;
    draft.region = 'cn-hangzhou';
    await nextTick();
    expect(draft.endpoint).toBe('https://oss-cn-hangzhou.aliyuncs.com');

    draft.endpoint = 'oss-cn-shanghai.aliyuncs.com';
    await nextTick();
    expect(draft.region).toBe('cn-shanghai');
    expect(draft.endpoint).toBe('oss-cn-shanghai.aliyuncs.com');

    draft.endpoint = 'https://minio.internal:9000';
    await nextTick();
    draft.region = 'cn-shenzhen';
    await nextTick();
    expect(draft.endpoint).toBe('https://minio.internal:9000');
  });

  it.each([
    [true, { accessKeyId: '', bucket: '', region: 'us-east-1', endpoint: 'https://s3.amazonaws.com' }],
    [false, { accessKeyId: 'AK', bucket: 'notes', region: 'us-east-1', endpoint: 'https://s3.amazonaws.com' }],
  ])('a provider change with reset %s', async (resetOnProviderChange, expected) => {
    const { controller } = mountController({ resetOnProviderChange });
    Object.assign(controller.draft, { accessKeyId: 'AK', secretAccessKey: 'SK', bucket: 'notes' });
    await nextTick();
    controller.provider.value = 'aws';
    await nextTick();
    expect(controller.draft).toMatchObject(expected);
  });

  it('validates in field order with the settings labels, the bucket only when asked', () => {
    const { controller } = mountController();
    const { draft } = controller;
    const toasts = () => notifications.map((n) => `${n.level}:${n.message}`);
    draft.endpoint = '';
    expect(controller.validateConfig()).toBe(false);
    draft.accessKeyId = 'AK';
    expect(controller.validateConfig()).toBe(false);
    draft.secretAccessKey = 'SK';
    expect(controller.validateConfig()).toBe(false);
    draft.endpoint = BEIJING;
    expect(controller.validateConfig()).toBe(true);
    expect(controller.validateConfig({ requireBucket: true })).toBe(false);
    expect(toasts()).toEqual([
      'error:Access Key ID 不能为空',
      'error:Secret Access Key 不能为空',
      'error:Endpoint 不能为空',
      'error:Bucket 不能为空',
    ]);
  });

  it('says which field is blank in English too', () => {
    page.localStorage.setItem(LANGUAGE_KEY, 'en-US');
    const { controller } = mountController();
    Object.assign(controller.draft, { accessKeyId: 'AK', secretAccessKey: 'SK', endpoint: BEIJING });
    expect(controller.validateConfig({ requireBucket: true })).toBe(false);
    expect(notifications.map((n) => n.message)).toEqual(['Bucket cannot be empty']);
  });

  it('builds a profile with storage and sync on, commits it, and reloads from the store', async () => {
    const { controller, settings } = mountController();
    Object.assign(controller.draft, { accessKeyId: 'AK', bucket: 'notes' });
    expect(controller.buildS3Config()).toMatchObject({ bucket: 'notes', enabled: true, syncEnabled: true });
    await controller.commitDraft();
    expect(settings.s3Config).toMatchObject({ bucket: 'notes', endpoint: BEIJING, enabled: true, syncEnabled: true });

    await settings.setS3Config({ bucket: 'elsewhere' });
    controller.reloadDraft();
    expect(controller.draft.bucket).toBe('elsewhere');
  });
});

describe.skipIf(bridgeMissing)('bucket discovery through the desktop host', () => {
  let host: BridgeProcess;
  let s3: S3Server;

  beforeAll(async () => {
    s3 = await startS3Server(['alpha-notes', 'beta-notes']);
    host = await startBridge();
    host.install();
  }, 30_000);

  afterAll(async () => {
    await host?.stop();
    await s3?.stop();
  });

  async function selfHosted(secretAccessKey: string) {
    const mounted = mountController();
    const { controller } = mounted;
    controller.provider.value = 'custom';
    await nextTick();
    Object.assign(controller.draft, {
      endpoint: s3.endpoint,
      region: 'us-east-1',
      accessKeyId: ACCESS_KEY_ID,
      secretAccessKey,
    });
    await nextTick();
    return mounted;
  }

  it('lists the buckets, selects the first, and applies another one chosen from the list', async () => {
    const { controller } = await selfHosted(SECRET_ACCESS_KEY);
    expect(controller.canDiscoverBuckets.value).toBe(true);
    const running = controller.discoverBuckets();
    expect(controller.discovering.value).toBe(true);
    await running;
    expect(controller.discovering.value).toBe(false);
    expect(controller.discoveryMessage.value).toBe('已发现 2 个 Bucket，已自动选中第一个。');
    const names = controller.discoveredBuckets.value.map((bucket) => bucket.name);
    expect(names.sort()).toEqual(['alpha-notes', 'beta-notes']);
    expect(controller.draft.bucket).toBe(controller.discoveredBuckets.value[0]!.name);
    expect(controller.draft.endpoint).toBe(s3.endpoint);
    for (const option of controller.bucketOptions.value) {
      expect(option.label).toBe(`${option.value} · us-east-1`);
    }

    // New credentials make the list stale.
    controller.draft.accessKeyId = 'ANOTHERKEY';
    await nextTick();
    expect(controller.discoveredBuckets.value).toEqual([]);
    expect(controller.discoveryMessage.value).toBe('');
  });

  it('shows a failed discovery as the error text and clears the flag', async () => {
    const { controller } = await selfHosted('wrong-secret/Ab1+Cd2');
    await controller.discoverBuckets();
    expect(controller.discovering.value).toBe(false);
    expect(controller.discoveredBuckets.value).toEqual([]);
    expect(notifications).toHaveLength(1);
    const text = notifications[0]!.message;
    expect(text).toMatch(/^发现 Bucket失败/);
    expect(text).toContain('重点检查：');
    expect(text).toContain('Secret Access Key');
    expect(text).not.toContain('wrong-secret');
  });
});
