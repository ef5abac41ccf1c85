// The vault lifecycle over real files, through the host commands of zarel-bridge.
import { mkdtemp, readdir, readFile, writeFile } from 'node:fs/promises';
import { join, relative } from 'node:path';
import { createPinia, setActivePinia } from 'pinia';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { bridgeMissing, startBridge, type BridgeProcess } from '../runtime/testing/bridgeProcess';
import { onBeforeLock } from './beforeLock';
import { cryptoService } from './crypto/cryptoService';
import { useVaultStore } from './vaultStore';

const PASSWORD = 'correct horse battery staple';
const RECOVERY_FORM = /^VAULT-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}$/;

async function snapshot(folder: string): Promise<Map<string, string>> {
  const files = new Map<string, string>();
  for (const entry of await readdir(folder, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const path = join(entry.parentPath, entry.name);
    files.set(relative(folder, path), (await readFile(path)).toString('base64'));
  }
  return files;
}

async function vaultFilesContain(folder: string, text: string): Promise<boolean> {
  for (const content of (await snapshot(folder)).values()) {
    if (Buffer.from(content, 'base64').includes(Buffer.from(text))) return true;
  }
  return false;
}

describe.skipIf(bridgeMissing)('vault lifecycle', () => {
  let host: BridgeProcess;
  let folder: string;
  let recoveryKey: string;

  beforeAll(async () => {
    host = await startBridge();
    host.install();
    folder = await mkdtemp(join(host.dataHome, 'vault-'));
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  afterAll(async () => {
    host?.uninstall();
    await host?.stop();
    vi.restoreAllMocks();
  });

  beforeEach(() => setActivePinia(createPinia()));

  async function lockedStore(root = folder) {
    const vault = useVaultStore();
    await vault.setVaultRoot(root);
    expect(vault.isUnlocked).toBe(false);
    return vault;
  }

  it('creates a vault: configuration first, keys sealed, nothing in the clear', async () => {
    const vault = await lockedStore();
    recoveryKey = await vault.createVault(PASSWORD);
    expect(recoveryKey).toMatch(RECOVERY_FORM);
    expect(vault.isUnlocked).toBe(true);
    expect(vault.lastVerifiedTime).toBe(0);

    const configText = await readFile(join(folder, 'vault.json'), 'utf8');
    const config = JSON.parse(configText);
    expect(Object.keys(config)).toEqual(['version', 'vaultId', 'kdf', 'crypto', 'createdAt', 'keys']);
    expect(configText).toBe(JSON.stringify(config, null, 2));
    expect(config.kdf.params).toEqual({ memory: 65536, iterations: 3, parallelism: 2 });
    for (const directory of ['docs', 'assets', 'trash', 'locks']) {
      expect((await readdir(folder)).includes(directory)).toBe(true);
    }
    expect((await readdir(folder)).includes('manifest.enc')).toBe(true);
    expect(await vaultFilesContain(folder, PASSWORD)).toBe(false);
    expect(await vaultFilesContain(folder, recoveryKey)).toBe(false);

    const before = await snapshot(folder);
    await expect(vault.createVault('another')).rejects.toThrow(
      'The selected folder already contains a Vault. Please choose another folder.',
    );
    expect(await snapshot(folder)).toEqual(before);
  });

  it('locks by zeroing the master key, and a wrong password changes nothing', async () => {
    const vault = await lockedStore();
    expect(await vault.unlockVault(PASSWORD)).toBe(true);
    expect(vault.isSessionActive()).toBe(true);
    const key = vault.masterKey!;
    await vault.lock();
    expect(vault.masterKey).toBeNull();
    expect(vault.manifest).toBeNull();
    expect(key.every((byte) => byte === 0)).toBe(true);

    const before = await snapshot(folder);
    expect(await vault.unlockVault('wrong password')).toBe(false);
    expect(vault.isUnlocked).toBe(false);
    expect(await snapshot(folder)).toEqual(before);
  });

  it('unlocks with the recovery key typed in lower case with spaces, then resets the password', async () => {
    const vault = await lockedStore();
    expect(await vault.unlockWithRecoveryKey(`  ${recoveryKey.toLowerCase()}  `)).toBe(true);
    expect(vault.isUnlocked).toBe(true);
    expect(vault.isSessionActive()).toBe(false);
    expect(await vault.resetPassword('new password')).toBe(true);
    await vault.lock();

    expect(await vault.unlockVault(PASSWORD)).toBe(false);
    expect(await vault.unlockVault('new password')).toBe(true);
    await vault.lock();
    expect(await vault.unlockWithRecoveryKey(recoveryKey)).toBe(true);
    await vault.lock();
    expect(await vault.unlockWithRecoveryKey('VAULT-0000-0000-0000-0000')).toBe(false);
    expect(await vault.unlockWithRecoveryKey('not a key')).toBe(false);
  });

  it('regenerates the recovery key only with the password, and the old key stops working', async () => {
    const vault = await lockedStore();
    expect(await vault.unlockVault('new password')).toBe(true);
    await expect(vault.regenerateRecoveryKey('wrong')).rejects.toThrow('Invalid password');
    const fresh = await vault.regenerateRecoveryKey('new password');
    expect(fresh).toMatch(RECOVERY_FORM);
    expect(fresh).not.toBe(recoveryKey);
    await vault.lock();
    expect(await vault.unlockWithRecoveryKey(recoveryKey)).toBe(false);
    expect(await vault.unlockWithRecoveryKey(fresh)).toBe(true);
    await vault.lock();
    await expect(vault.regenerateRecoveryKey('new password')).rejects.toThrow('Vault locked or invalid');
    await expect(vault.resetPassword('x')).rejects.toThrow('Vault locked');
  });

  it('keeps every document readable when locked in the middle of a burst of writes', async () => {
    const vault = await lockedStore();
    expect(await vault.unlockVault('new password')).toBe(true);
    const ids = Array.from({ length: 12 }, (_, i) => `burst-${i}`);
    for (const id of ids) await vault.ensureDocumentEntry(id);
    const writes = ids.map((id) => vault.writeDocumentContent(id, id, `content of ${id}`));
    await vault.lock();
    const outcomes = await Promise.allSettled(writes);
    expect(outcomes.every((o) => o.status === 'fulfilled')).toBe(true);

    expect(await vault.unlockVault('new password')).toBe(true);
    for (const id of ids) expect(await vault.readDocumentContent(id)).toBe(`content of ${id}`);
    expect(await vaultFilesContain(folder, 'content of burst-')).toBe(false);
    await vault.lock();
  });

  it('runs before-lock hooks while the keys are there, even when one of them fails', async () => {
    const vault = await lockedStore();
    expect(await vault.unlockVault('new password')).toBe(true);
    await vault.ensureDocumentEntry('pending-edit');
    const removeFailing = onBeforeLock(async () => {
      throw new Error('broken hook');
    });
    const removeSave = onBeforeLock(() => vault.writeDocumentContent('pending-edit', 'pending-edit', 'typed before lock'));
    await vault.lock();
    removeFailing();
    removeSave();
    expect(vault.masterKey).toBeNull();

    expect(await vault.unlockVault('new password')).toBe(true);
    expect(await vault.readDocumentContent('pending-edit')).toBe('typed before lock');
    await vault.lock();
  });

  it('upgrades a legacy vault without changing its master key', async () => {
    const legacyFolder = await mkdtemp(join(host.dataHome, 'legacy-'));
    const params = { memory: 8192, iterations: 1, parallelism: 1 };
    const { key, salt } = await cryptoService.deriveKey('legacy pw', undefined, {
      opslimit: params.iterations,
      memlimit: params.memory * 1024,
    });
    const fingerprint = await cryptoService.hashKey(key);
    key.fill(0);
    const legacyConfig = {
      version: 1,
      vaultId: 'legacy-vault',
      kdf: { alg: 'argon2id', salt, params },
      crypto: { alg: 'XChaCha20-Poly1305' },
      createdAt: 1,
    };
    await writeFile(join(legacyFolder, 'vault.json'), JSON.stringify(legacyConfig, null, 2));

    const vault = await lockedStore(legacyFolder);
    expect(await vault.unlockWithRecoveryKey('VAULT-0000-0000-0000-0000')).toBe(false);
    expect(await vault.unlockVault('legacy pw')).toBe(true);
    expect(await cryptoService.hashKey(vault.masterKey!)).toBe(fingerprint);
    expect(vault.isSessionActive()).toBe(true);
    await vault.ensureDocumentEntry('old-doc');
    await vault.writeDocumentContent('old-doc', 'Old', 'written before the upgrade');
    await expect(vault.resetPassword('x')).rejects.toThrow('Legacy vault cannot reset password');
    await expect(vault.upgradeVaultSecurity('wrong')).rejects.toThrow('Invalid password');

    const legacyRecovery = await vault.upgradeVaultSecurity('legacy pw');
    await expect(vault.upgradeVaultSecurity('legacy pw')).rejects.toThrow('Already upgraded');
    const upgraded = JSON.parse(await readFile(join(legacyFolder, 'vault.json'), 'utf8'));
    expect(upgraded.kdf).toEqual(legacyConfig.kdf);
    expect(Object.keys(upgraded.keys).sort()).toEqual([
      'masterKeyByRecoveryEnc',
      'masterKeyByRecoveryNonce',
      'masterKeyEnc',
      'masterKeyNonce',
      'recoverySalt',
    ]);
    await vault.lock();

    expect(await vault.unlockWithRecoveryKey(legacyRecovery)).toBe(true);
    expect(await cryptoService.hashKey(vault.masterKey!)).toBe(fingerprint);
    expect(await vault.readDocumentContent('old-doc')).toBe('written before the upgrade');
    await vault.lock();
    expect(await vault.unlockVault('legacy pw')).toBe(true);
    await vault.lock();
  });

  it('forgets everything when the folder is cleared', async () => {
    const vault = await lockedStore();
    expect(await vault.unlockVault('new password')).toBe(true);
    await vault.setVaultRoot(null);
    expect(vault.vaultRoot).toBeNull();
    expect(vault.vaultConfig).toBeNull();
    expect(vault.isUnlocked).toBe(false);
    expect(vault.lastVerifiedTime).toBe(0);
  });
});
