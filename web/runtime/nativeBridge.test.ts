// The native adapter against the real host commands, served by the zarel-bridge process.
import { mkdtemp, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { createLogger } from './logger';
import { invokeHost } from './nativeHost';
import { runtimeBridge as bridge } from './runtimeBridge';
import { type BridgeProcess, bridgeMissing, bridgeMissingReason, startBridge } from './testing/bridgeProcess';

if (bridgeMissing) console.warn(`Skipping the host bridge tests: ${bridgeMissingReason}`);

describe.skipIf(bridgeMissing)('runtime bridge with the real host commands', () => {
  let host: BridgeProcess;
  let vaultRoot: string;

  beforeAll(async () => {
    host = await startBridge();
    vaultRoot = await mkdtemp(join(host.dataHome, 'vault-'));
  });

  afterAll(async () => {
    await host?.stop();
  });

  afterEach(() => host.uninstall());

  it('chooses the adapter anew on every call', async () => {
    await expect(bridge.storage.getValue('zarel-language')).rejects.toThrow(
      'storage.getValue is unavailable in browser mode',
    );
    host.install();
    await bridge.storage.setValue('zarel-language', 'en-US');
    await expect(bridge.storage.getValue('zarel-language')).resolves.toBe('en-US');
    expect(bridge.runtime.kind).toBe('desktop');
    host.uninstall();
    await expect(bridge.storage.getValue('zarel-language')).rejects.toThrow('is unavailable in browser mode');
    expect(bridge.runtime.kind).toBe('browser');
  });

  it('stores any JSON value in the host key-value store unchanged', async () => {
    host.install();
    const values: unknown[] = [null, 0, -12.5, 'text "quoted"', true, [1, 'two', { three: 3 }], { nested: { a: [] } }];
    for (const [index, value] of values.entries()) {
      await bridge.storage.setValue(`test-value-${index}`, value);
    }
    const readBack = await Promise.all(values.map((_value, index) => bridge.storage.getValue(`test-value-${index}`)));
    expect(readBack).toStrictEqual(values);
    await expect(bridge.storage.getValue('never-set')).resolves.toBeNull();
  });

  it('reads and writes vault files under the chosen root', async () => {
    host.install();
    await bridge.vault.setRoot(vaultRoot);
    await expect(bridge.vault.getRoot()).resolves.toBe(vaultRoot);

    await bridge.vault.writeText('docs/readme.md', '# 你好\n');
    await expect(bridge.vault.readText('docs/readme.md')).resolves.toBe('# 你好\n');
    await expect(readFile(join(vaultRoot, 'docs/readme.md'), 'utf8')).resolves.toBe('# 你好\n');
    await expect(bridge.vault.readBinaryBase64('docs/readme.md')).resolves.toBe(
      Buffer.from('# 你好\n').toString('base64'),
    );

    const everyByte = Uint8Array.from({ length: 512 }, (_, i) => (i * 7) % 256);
    await bridge.vault.writeBinaryBase64('docs/bytes.bin', Buffer.from(everyByte).toString('base64'));
    await expect(readFile(join(vaultRoot, 'docs/bytes.bin'))).resolves.toEqual(Buffer.from(everyByte));
    // Without a byte path from the host, bytes come through base64, as they are.
    await expect(bridge.vault.readBinary('docs/bytes.bin')).resolves.toEqual(everyByte);

    await bridge.vault.rename('docs/readme.md', 'archive/readme.md');
    await expect(bridge.vault.exists('docs/readme.md')).resolves.toBe(false);
    await expect(bridge.vault.exists('archive/readme.md')).resolves.toBe(true);

    await bridge.vault.delete('archive/readme.md');
    await expect(bridge.vault.exists('archive/readme.md')).resolves.toBe(false);
  });

  it('passes host error texts through unchanged', async () => {
    host.install();
    await bridge.vault.setRoot(vaultRoot);
    for (const badPath of ['../outside.txt', '/etc/hostname', 'docs/../../x']) {
      await expect(bridge.vault.readText(badPath)).rejects.toThrow(new Error('Invalid path'));
      await expect(bridge.vault.readBinary(badPath)).rejects.toThrow(new Error('Invalid path'));
    }
    await bridge.vault.setRoot(null);
    await expect(bridge.vault.getRoot()).resolves.toBeNull();
    await expect(bridge.vault.exists('a.txt')).rejects.toThrow(new Error('Vault root not set'));
  });

  it('hands vault file transfers to the host with their arguments in place', async () => {
    host.install();
    await bridge.vault.setRoot(vaultRoot);
    // Paths outside the vault and empty keys are refused before any request, so no service is needed.
    const config = { endpoint: 'http://127.0.0.1:9', accessKeyId: 'id', secretAccessKey: 'secret', bucket: 'bucket' };
    await expect(bridge.s3.uploadVaultFile({ relativePath: '../x.enc', key: 'k' }, config)).resolves.toEqual({
      success: false,
      relativePath: '../x.enc',
      key: 'k',
      message: 'Failed to read vault file: Invalid path',
    });
    const batch = await bridge.s3.downloadVaultFiles(
      [
        { key: 'k', relativePath: '/etc/x.enc' },
        { key: '', relativePath: 'docs/x.enc' },
      ],
      config,
    );
    expect(batch.results.map((result) => result.message)).toEqual([
      'Failed to write vault file: Invalid path',
      'Object key is required',
    ]);
    await expect(bridge.s3.headObject('', config)).resolves.toEqual({ success: false, message: 'Object key is required' });
  });

  it('rejects an unknown command with the host message', async () => {
    host.install();
    const failure = await invokeHost('no_such_command').catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).not.toBe('');
  });

  it('accepts optional arguments left out', async () => {
    host.install();
    await expect(bridge.window.setCriticalOperationActive(true)).resolves.toBeNull();
    await expect(bridge.window.setCriticalOperationActive(false, null)).resolves.toBeNull();
  });

  it('mirrors info lines, with error stacks, to the host log and keeps warnings out', async () => {
    host.install();
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const logger = createLogger('VaultStore');
    const failure = new Error('decrypt failed in test');

    logger.warn('warn-marker');
    logger.error('error-marker');
    logger.info('Unlock failed', failure);
    await vi.waitFor(() => expect(host.stderr()).toContain(`[VaultStore] Unlock failed ${failure.stack}`), {
      timeout: 5000,
    });
    expect(host.stderr()).not.toContain('warn-marker');
    expect(host.stderr()).not.toContain('error-marker');
  }, 10_000);
});
