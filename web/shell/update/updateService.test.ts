import { describe, expect, it, vi } from 'vitest';
import type { UpdateCheckResult, UpdateDownloadEvent } from '../../runtime/hostTypes';
import type { Logger } from '../../runtime/logger';
import { createCriticalOperationRegistry } from '../../vault/critical/criticalOperation';
import { createUpdateService, type UpdateHost } from './updateService';

const quiet: Logger = { info: () => {}, warn: () => {}, error: () => {} };
const offered: UpdateCheckResult = {
  available: true,
  version: '1.0.13',
  currentVersion: '1.0.12',
  date: '2027-01-04',
  rawJson: { version: '1.0.13', url: 'https://updates.example/p', signature: 'c2ln' },
};

function setUp(host: Partial<UpdateHost> = {}) {
  const critical = createCriticalOperationRegistry(async () => {});
  const calls: string[] = [];
  const fullHost: UpdateHost = {
    hasNativeHost: () => true,
    platform: () => 'linux',
    check: vi.fn(async () => offered),
    downloadAndInstall: vi.fn(async () => {}),
    relaunch: vi.fn(async () => void calls.push('relaunch')),
    ...host,
  };
  const service = createUpdateService({
    host: fullHost,
    critical,
    saveEdits: async () => {
      calls.push(critical.isActive.value ? 'saved during the operation' : 'saved first');
    },
    logger: quiet,
  });
  return { service, host: fullHost, critical, calls };
}

/** A download that reports `events`, noting the operation's progress after each one. */
function reporting(events: UpdateDownloadEvent[], seen: number[], critical: ReturnType<typeof createCriticalOperationRegistry>) {
  return async (onEvent: (event: UpdateDownloadEvent) => void) => {
    for (const event of events) {
      onEvent(event);
      seen.push(critical.activeOperation.value!.progress!.percent!);
    }
  };
}

describe('update check', () => {
  it('in a browser says updates are desktop-only and never asks the host', async () => {
    const { service, host } = setUp({ hasNativeHost: () => false });
    expect(await service.checkForUpdate()).toBeNull();
    expect(host.check).not.toHaveBeenCalled();
    expect([service.statusMessage.value, service.state.statusTone]).toEqual(['自动更新仅桌面端可用。', 'warning']);
  });

  it.each([
    [{ available: false }, '当前已经是最新版本。', 'success', false],
    [offered, '发现新版本 1.0.13。', 'success', true],
  ] as const)('reports what the host found', async (found, status, tone, available) => {
    const { service } = setUp({ check: async () => found });
    const handle = await service.checkForUpdate();
    expect(handle?.version).toBe(available ? '1.0.13' : undefined);
    expect(service.hasAvailableUpdate.value).toBe(available);
    expect([service.statusMessage.value, service.state.statusTone, service.state.isChecking]).toEqual([status, tone, false]);
  });

  it.each([
    ['The updater does not have any endpoints set', '当前构建未配置自动更新地址，无法检查新版本。', 'warning'],
    ['The update server answered with status 500', 'The update server answered with status 500', 'error'],
    ['', '检查更新失败。请确认当前构建已配置 updater endpoint 和签名公钥。', 'error'],
  ])('turns the failure %j into a status', async (message, status, tone) => {
    const { service } = setUp({ check: () => Promise.reject(new Error(message)) });
    expect(await service.checkForUpdate()).toBeNull();
    expect([service.statusMessage.value, service.state.statusTone]).toEqual([status, tone]);
  });
});

describe('download, install and relaunch', () => {
  it('saves the edits first, shows the progress of a known length, and relaunches once installed', async () => {
    const seen: number[] = [];
    const { service, host, critical, calls } = setUp();
    host.downloadAndInstall = reporting(
      [
        { event: 'Started', data: { contentLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 10 } },
        { event: 'Progress', data: { chunkLength: 490 } },
        { event: 'Progress', data: { chunkLength: 500 } },
        { event: 'Finished', data: {} },
      ],
      seen,
      critical,
    );
    await service.checkForUpdate();
    expect(await service.downloadAndRestartUpdate()).toBe(true);
    expect(seen).toEqual([5, 5, 50, 100, 100]);
    expect(calls).toEqual(['saved first', 'relaunch']);
    expect(service.statusMessage.value).toBe('更新已安装，正在重启应用...');
    expect(critical.isActive.value).toBe(false);
    expect(service.state.isDownloading).toBe(false);
  });

  it('stays at 5 % without a length, until the install is done', async () => {
    const seen: number[] = [];
    const { service, host, critical } = setUp();
    host.downloadAndInstall = reporting(
      [
        { event: 'Started', data: { contentLength: 0 } },
        { event: 'Progress', data: { chunkLength: 4096 } },
        { event: 'Finished', data: {} },
      ],
      seen,
      critical,
    );
    await service.checkForUpdate();
    const running = service.downloadAndRestartUpdate();
    await vi.waitFor(() => expect(service.downloadPercent.value).toBe(5));
    await running;
    expect(seen).toEqual([5, 5, 5]);
  });

  it.each([
    ['Invalid encoding in minisign data', '当前构建使用的 updater 公钥与更新包签名不匹配，请重新用同一把密钥重建客户端和更新包。'],
    ['The signature was made with a different key than the one provided', '当前构建使用的 updater 公钥与更新包签名不匹配，请重新用同一把密钥重建客户端和更新包。'],
    ['The signature does not match the update package', 'The signature does not match the update package'],
    ['', '更新安装失败'],
  ])('refuses a package on %j, keeps running and lets go of the operation', async (message, status) => {
    const { service, host, critical } = setUp({ downloadAndInstall: () => Promise.reject(new Error(message)) });
    await service.checkForUpdate();
    expect(await service.downloadAndRestartUpdate()).toBe(false);
    expect(host.relaunch).not.toHaveBeenCalled();
    expect([service.statusMessage.value, service.state.statusTone]).toEqual([status, 'error']);
    expect(critical.isActive.value).toBe(false);
  });

  it('installs nothing before a check found something, twice at once, or beside another critical operation', async () => {
    const { service, host, critical } = setUp();
    expect(await service.downloadAndRestartUpdate()).toBe(false);
    expect(service.statusMessage.value).toBe('没有可安装的更新，请先检查更新。');

    await service.checkForUpdate();
    let finish!: () => void;
    host.downloadAndInstall = () => new Promise<void>((done) => (finish = done));
    const first = service.downloadAndRestartUpdate();
    expect(await service.downloadAndRestartUpdate()).toBe(false);
    await vi.waitFor(() => expect(finish).toBeTypeOf('function'));
    finish();
    expect(await first).toBe(true);

    const end = critical.begin('Uploading vault');
    expect(await service.downloadAndRestartUpdate()).toBe(false);
    expect(service.statusMessage.value).toBe('另一个操作正在进行，请稍后再安装更新。');
    end!();
  });
});
