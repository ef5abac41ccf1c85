// @vitest-environment happy-dom
import { describe, expect, it, vi } from 'vitest';
import type { S3Config } from './hostTypes';
import { runtimeBridge as bridge } from './runtimeBridge';

// No host object is injected here, so every call goes to the browser adapter.
const config: S3Config = { endpoint: 'https://s3.example.test', accessKeyId: 'id', secretAccessKey: 'secret' };

describe('browser mode: operations that need the host fail with their dotted name', () => {
  it.each<[string, () => Promise<unknown>]>([
    ['storage.getValue', () => bridge.storage.getValue('k')],
    ['storage.setValue', () => bridge.storage.setValue('k', 1)],
    ['content.saveFileContent', () => bridge.content.saveFileContent('id', 'text')],
    ['content.getFileContent', () => bridge.content.getFileContent('id')],
    ['content.deleteFileContent', () => bridge.content.deleteFileContent('id')],
    ['content.copyFileContent', () => bridge.content.copyFileContent('a', 'b')],
    ['dialog.importMarkdownFiles', () => bridge.dialog.importMarkdownFiles('/notes')],
    ['dialog.exportFile', () => bridge.dialog.exportFile('text', 'a.txt')],
    ['dialog.exportBinaryFileBase64', () => bridge.dialog.exportBinaryFileBase64('AA==', 'a.bin')],
    ['dialog.exportJsonFile', () => bridge.dialog.exportJsonFile('{}', 'a.json')],
    ['vault.setRoot', () => bridge.vault.setRoot('/vault')],
    ['vault.exists', () => bridge.vault.exists('a')],
    ['vault.mkdir', () => bridge.vault.mkdir('a')],
    ['vault.readText', () => bridge.vault.readText('a')],
    ['vault.readBinaryBase64', () => bridge.vault.readBinaryBase64('a')],
    ['vault.readBinary', () => bridge.vault.readBinary('a')],
    ['vault.delete', () => bridge.vault.delete('a')],
    ['vault.writeText', () => bridge.vault.writeText('a', 'text')],
    ['vault.writeBinaryBase64', () => bridge.vault.writeBinaryBase64('a', 'AA==')],
    ['vault.rename', () => bridge.vault.rename('a', 'b')],
    ['s3.testConnection', () => bridge.s3.testConnection(config)],
    ['s3.discoverBuckets', () => bridge.s3.discoverBuckets(config, 'aliyun')],
    ['s3.upload', () => bridge.s3.upload({ name: 'a.png', type: 'image/png' }, config)],
    ['s3.deleteFile', () => bridge.s3.deleteFile('k', config)],
    ['s3.downloadFile', () => bridge.s3.downloadFile('k', config)],
    ['s3.listFiles', () => bridge.s3.listFiles('vaults/', config)],
    ['s3.headObject', () => bridge.s3.headObject('k', config)],
    ['s3.uploadVaultFile', () => bridge.s3.uploadVaultFile({ relativePath: 'a', key: 'k' }, config)],
    ['s3.downloadVaultFile', () => bridge.s3.downloadVaultFile({ key: 'k', relativePath: 'a' }, config)],
    ['s3.uploadVaultFiles', () => bridge.s3.uploadVaultFiles([], config)],
    ['s3.downloadVaultFiles', () => bridge.s3.downloadVaultFiles([], config)],
  ])('%s', async (operation, call) => {
    await expect(call()).rejects.toThrow(new Error(`${operation} is unavailable in browser mode`));
  });
});

describe('browser mode: harmless operations resolve quietly', () => {
  it.each<[string, () => Promise<unknown>, unknown]>([
    ['debug.log', () => bridge.debug.log('line'), undefined],
    ['window.setMenuBarVisible', () => bridge.window.setMenuBarVisible(false), undefined],
    ['window.setCriticalOperationActive', () => bridge.window.setCriticalOperationActive(true, 'sync'), undefined],
    ['window.close', () => bridge.window.close(), undefined],
    ['window.setFullscreen', () => bridge.window.setFullscreen(true), undefined],
    ['window.isFullscreen', () => bridge.window.isFullscreen(), false],
    ['window.isMaximized', () => bridge.window.isMaximized(), false],
    ['commands.run', () => bridge.commands.run('lock-vault'), undefined],
    ['dialog.showSaveDialog', () => bridge.dialog.showSaveDialog(), { canceled: true }],
    ['dialog.showOpenDialog', () => bridge.dialog.showOpenDialog(), { canceled: true, filePaths: [] }],
    ['dialog.showOpenFolderDialog', () => bridge.dialog.showOpenFolderDialog(), { canceled: true, filePaths: [] }],
    ['dialog.selectVaultDirectory', () => bridge.dialog.selectVaultDirectory(), null],
    ['dialog.importJsonFile', () => bridge.dialog.importJsonFile(), null],
    ['vault.getRoot', () => bridge.vault.getRoot(), null],
    ['events.onLockVault', () => bridge.events.onLockVault(() => {}), undefined],
    ['events.offVaultFileChanged', () => bridge.events.offVaultFileChanged(), undefined],
    ['events.onBeforeQuit', () => bridge.events.onBeforeQuit(async () => {}), undefined],
  ])('%s', async (_operation, call, expected) => {
    await expect(call()).resolves.toStrictEqual(expected);
  });

  it('gives a callable unsubscribe for window resizes', async () => {
    const unsubscribe = await bridge.window.onResized(() => {});
    expect(unsubscribe).toBeTypeOf('function');
    expect(unsubscribe()).toBeUndefined();
  });

  it('opens addresses in a new browsing context without opener or referrer', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await bridge.window.openUrl('https://example.test/docs');
    expect(open).toHaveBeenCalledWith('https://example.test/docs', '_blank', 'noopener,noreferrer');
  });
});
