// The vault lifecycle over real files, through the host commands of zarel-bridge.
// Every test has a vault folder of its own; all but the creation test make
// theirs with light key-derivation limits, so they stay quick and independent.
import { mkdir, mkdtemp, readdir, readFile, rename, writeFile } from 'node:fs/promises';
import { join, relative } from 'node:path';
import { createPinia, setActivePinia } from 'pinia';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { bridgeMissing, startBridge, type BridgeProcess } from '../runtime/testing/bridgeProcess';
import { onBeforeLock } from './beforeLock';
import { criticalOperations } from './critical/criticalOperation';
import { cryptoService } from './crypto/cryptoService';
import { vaultKeyring, type KdfParams } from './crypto/vaultKeys';
import { serializeVaultConfig, type VaultConfig } from './layout/vaultConfig';
import { MANIFEST_MISSING } from './repository/documentRepository';
import { connectSyncOutbox } from './repository/syncOutbox';
import { LOCK_WAIT_MS, useVaultStore } from './vaultStore';

const PASSWORD = 'correct horse battery staple';
const RECOVERY_FORM = /^VAULT-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}$/;
const LIGHT: KdfParams = { memory: 8192, iterations: 1, parallelism: 1 };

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

describe.skipIf(bridgeMissing)('vault lifecycle', { timeout: 120_000 }, () => {
  let host: BridgeProcess;
  const crashed: BridgeProcess[] = [];

  beforeAll(async () => {
    host = await startBridge();
    host.install();
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });

  afterAll(async () => {
    host?.uninstall();
    await host?.stop();
    for (const dead of crashed) await dead.stop();
    vi.restoreAllMocks();
  });

  /** The app dies: its memory (the key) is gone, its host is killed, and a new one starts for the next run. */
  async function crashApp(vault: ReturnType<typeof useVaultStore>): Promise<void> {
    vault.masterKey?.fill(0);
    await host.crash();
    crashed.push(host);
    host = await startBridge();
    host.install();
    setActivePinia(createPinia());
  }

  beforeEach(() => setActivePinia(createPinia()));

  const newFolder = (name = 'vault-') => mkdtemp(join(host.dataHome, name));
  const movedAside = () => join(host.dataHome, `moved-${crypto.randomUUID()}`);

  /** A vault folder as creation leaves it, made with light limits; gives its recovery key. */
  async function lightVault(folder: string, password = PASSWORD): Promise<string> {
    const { kdf, keys, masterKey, recoveryKey } = await vaultKeyring.createVaultKeys(password, LIGHT);
    masterKey.fill(0);
    const config: VaultConfig = { version: 1, vaultId: crypto.randomUUID(), kdf, crypto: { alg: 'XChaCha20-Poly1305' }, createdAt: 1, keys };
    await writeFile(join(folder, 'vault.json'), serializeVaultConfig(config));
    for (const directory of ['docs', 'assets', 'trash', 'locks']) await mkdir(join(folder, directory));
    return recoveryKey;
  }

  async function lockedStore(root: string) {
    const vault = useVaultStore();
    await vault.setVaultRoot(root);
    expect(vault.isUnlocked).toBe(false);
    return vault;
  }

  async function unlockedStore(root: string, password = PASSWORD) {
    const vault = await lockedStore(root);
    expect(await vault.unlockVault(password)).toBe(true);
    return vault;
  }

  describe('creating', () => {
    it('creates a vault: keys sealed, nothing in the clear, a second creation refused', async () => {
      const folder = await newFolder();
      const vault = await lockedStore(folder);
      const recoveryKey = await vault.createVault(PASSWORD);
      expect(recoveryKey).toMatch(RECOVERY_FORM);
      expect(vault.isUnlocked).toBe(true);
      expect(vault.lastVerifiedTime).toBe(0);

      const configText = await readFile(join(folder, 'vault.json'), 'utf8');
      const config = JSON.parse(configText);
      expect(Object.keys(config)).toEqual(['version', 'vaultId', 'kdf', 'crypto', 'createdAt', 'keys']);
      expect(configText).toBe(JSON.stringify(config, null, 2));
      expect(config.kdf.params).toEqual({ memory: 65536, iterations: 3, parallelism: 2 });
      expect((await readdir(folder)).sort()).toEqual(['assets', 'docs', 'locks', 'manifest.enc', 'trash', 'vault.json']);
      expect(await vaultFilesContain(folder, PASSWORD)).toBe(false);
      expect(await vaultFilesContain(folder, recoveryKey)).toBe(false);

      const before = await snapshot(folder);
      await expect(vault.createVault('another')).rejects.toThrow(
        'The selected folder already contains a Vault. Please choose another folder.',
      );
      expect(await snapshot(folder)).toEqual(before);
      await vault.lock();
      expect(await vault.unlockVault(PASSWORD)).toBe(true);
      await vault.lock();
    });

    it('undoes a creation that fails half way, leaving the user’s files alone, so a retry works', async () => {
      const folder = await newFolder();
      // The user's own "docs" folder, and something in the way of the manifest.
      await mkdir(join(folder, 'docs'));
      await writeFile(join(folder, 'docs', 'notes.txt'), 'mine');
      await mkdir(join(folder, 'manifest.enc'));
      await writeFile(join(folder, 'manifest.enc', 'keep.txt'), 'also mine');
      const vault = await lockedStore(folder);

      await expect(vault.createVault(PASSWORD)).rejects.toThrow();
      expect(vault.isUnlocked).toBe(false);
      expect(vault.masterKey).toBeNull();
      expect(vault.vaultConfig).toBeNull();
      expect((await readdir(folder)).sort()).toEqual(['docs', 'manifest.enc']);
      expect(await readFile(join(folder, 'docs', 'notes.txt'), 'utf8')).toBe('mine');
      expect(await readFile(join(folder, 'manifest.enc', 'keep.txt'), 'utf8')).toBe('also mine');

      await rename(join(folder, 'manifest.enc'), movedAside());
      expect(await vault.createVault(PASSWORD)).toMatch(RECOVERY_FORM);
      expect(vault.isUnlocked).toBe(true);
      expect(await readFile(join(folder, 'docs', 'notes.txt'), 'utf8')).toBe('mine');
      await vault.lock();
    });
  });

  describe('unlocking', () => {
    it('locks by zeroing the master key, and a wrong password changes nothing', async () => {
      const folder = await newFolder();
      await lightVault(folder);
      const vault = await unlockedStore(folder);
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

    it('unlocks with the recovery key, asks for the password again before secrets, and resets the password', async () => {
      const folder = await newFolder();
      const recoveryKey = await lightVault(folder);
      const vault = await unlockedStore(folder);
      expect(vault.isSessionActive()).toBe(true);
      await vault.lock();

      expect(await vault.unlockWithRecoveryKey(`  ${recoveryKey.toLowerCase()}  `)).toBe(true);
      expect(vault.isUnlocked).toBe(true);
      // The password proved before the lock does not count for this session.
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
      const folder = await newFolder();
      const recoveryKey = await lightVault(folder);
      const vault = await unlockedStore(folder);
      await expect(vault.regenerateRecoveryKey('wrong')).rejects.toThrow('Invalid password');
      const fresh = await vault.regenerateRecoveryKey(PASSWORD);
      expect(fresh).toMatch(RECOVERY_FORM);
      expect(fresh).not.toBe(recoveryKey);
      await vault.lock();
      expect(await vault.unlockWithRecoveryKey(recoveryKey)).toBe(false);
      expect(await vault.unlockWithRecoveryKey(fresh)).toBe(true);
      await vault.lock();
      await expect(vault.regenerateRecoveryKey(PASSWORD)).rejects.toThrow('Vault locked or invalid');
      await expect(vault.resetPassword('x')).rejects.toThrow('Vault locked');
    });

    it('never unlocks a folder that went away while locked, and never makes it again', async () => {
      const folder = await newFolder();
      const recoveryKey = await lightVault(folder);
      const vault = await lockedStore(folder);
      const moved = `${folder}-renamed`;
      await rename(folder, moved);

      expect(await vault.unlockVault(PASSWORD)).toBe(false);
      expect(await vault.unlockWithRecoveryKey(recoveryKey)).toBe(false);
      expect(vault.isUnlocked).toBe(false);
      expect(vault.vaultConfig).toBeNull();
      await expect(readdir(folder)).rejects.toThrow('ENOENT');

      await rename(moved, folder);
      expect(await vault.unlockVault(PASSWORD)).toBe(true);
      await vault.lock();
    });

    it('hands the changes a crash left unsaved to the sync outbox before the vault counts as unlocked', async () => {
      const folder = await newFolder();
      await lightVault(folder);
      const vault = await unlockedStore(folder);
      await vault.writeDocumentContent('d', 'Title', 'saved only in the journal');
      const journalled = structuredClone(vault.manifest!.docs.d!);
      // The app dies before the background save: the next run knows nothing but the folder.
      await crashApp(vault);
      const next = await lockedStore(folder);
      const seen: Array<{ kind: string; unlocked: boolean; docId?: string }> = [];
      const disconnect = connectSyncOutbox({
        enqueueUpload: (upload) => void seen.push({ kind: 'upload', unlocked: next.isUnlocked, docId: (upload as { docId?: string }).docId }),
        enqueueDelete: () => void seen.push({ kind: 'delete', unlocked: next.isUnlocked }),
        enqueueManifest: () => void seen.push({ kind: 'manifest', unlocked: next.isUnlocked }),
      });
      try {
        expect(await next.unlockVault(PASSWORD)).toBe(true);
      } finally {
        disconnect();
      }
      expect(next.manifest!.docs.d).toEqual(journalled);
      expect(seen).toEqual([
        { kind: 'upload', unlocked: false, docId: 'd' },
        { kind: 'manifest', unlocked: false },
      ]);
      expect(await next.readDocumentContent('d')).toBe('saved only in the journal');
      await next.lock();
    });
  });

  describe('legacy vaults', () => {
    /** A vault.json without keys: the password key is the master key. Gives that key and the kdf record. */
    async function legacyVault(folder: string, password: string) {
      const { key, salt } = await cryptoService.deriveKey(password, undefined, {
        opslimit: LIGHT.iterations,
        memlimit: LIGHT.memory * 1024,
      });
      const kdf = { alg: 'argon2id', salt, params: LIGHT };
      const config = { version: 1, vaultId: 'legacy-vault', kdf, crypto: { alg: 'XChaCha20-Poly1305' }, createdAt: 1 };
      await writeFile(join(folder, 'vault.json'), JSON.stringify(config, null, 2));
      return { key, kdf };
    }

    it('upgrades a legacy vault without changing its master key', async () => {
      const folder = await newFolder('legacy-');
      const { key, kdf } = await legacyVault(folder, 'legacy pw');
      const fingerprint = await cryptoService.hashKey(key);
      // A legacy vault's manifest is sealed under its password key.
      const manifest = { version: 1, schemaVersion: 2, deviceId: 'old', nodes: [], expandedFolders: [], docs: {}, assets: {} };
      await writeFile(join(folder, 'manifest.enc'), await cryptoService.encryptBytes(new TextEncoder().encode(JSON.stringify(manifest)), key));
      key.fill(0);

      const vault = await lockedStore(folder);
      expect(await vault.unlockWithRecoveryKey('VAULT-0000-0000-0000-0000')).toBe(false);
      expect(await vault.unlockVault('wrong')).toBe(false);
      expect(await vault.unlockVault('legacy pw')).toBe(true);
      expect(await cryptoService.hashKey(vault.masterKey!)).toBe(fingerprint);
      expect(vault.isSessionActive()).toBe(true);
      await vault.writeDocumentContent('old-doc', 'Old', 'written before the upgrade');
      await expect(vault.resetPassword('x')).rejects.toThrow('Legacy vault cannot reset password');
      await expect(vault.upgradeVaultSecurity('wrong')).rejects.toThrow('Invalid password');

      const legacyRecovery = await vault.upgradeVaultSecurity('legacy pw');
      await expect(vault.upgradeVaultSecurity('legacy pw')).rejects.toThrow('Already upgraded');
      const upgraded = JSON.parse(await readFile(join(folder, 'vault.json'), 'utf8'));
      expect(upgraded.kdf).toEqual(kdf);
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

    it('refuses every password of a legacy vault that has no manifest to check it against', async () => {
      const folder = await newFolder('legacy-');
      (await legacyVault(folder, 'the real one')).key.fill(0);
      const vault = await lockedStore(folder);
      for (const password of ['the real one', 'any other']) {
        await expect(vault.unlockVault(password)).rejects.toThrow(MANIFEST_MISSING);
        expect(vault.isUnlocked).toBe(false);
        expect(vault.masterKey).toBeNull();
      }
      expect(await readdir(folder)).toEqual(['vault.json']);
    });
  });

  describe('locking and leaving', () => {
    it('keeps every document readable when locked in the middle of a burst of writes', async () => {
      const folder = await newFolder();
      await lightVault(folder);
      const vault = await unlockedStore(folder);
      const ids = Array.from({ length: 12 }, (_, i) => `burst-${i}`);
      for (const id of ids) await vault.ensureDocumentEntry(id);
      const writes = ids.map((id) => vault.writeDocumentContent(id, id, `content of ${id}`));
      await vault.lock();
      const outcomes = await Promise.allSettled(writes);
      expect(outcomes.every((o) => o.status === 'fulfilled')).toBe(true);
      // The lock wrote the manifest: nothing is left for a journal.
      expect(await readdir(folder)).not.toContain('manifest.journal');

      expect(await vault.unlockVault(PASSWORD)).toBe(true);
      for (const id of ids) expect(await vault.readDocumentContent(id)).toBe(`content of ${id}`);
      expect(await vaultFilesContain(folder, 'content of burst-')).toBe(false);
      await vault.lock();
    });

    it('runs before-lock hooks while the keys are there, even when one of them fails', async () => {
      const folder = await newFolder();
      await lightVault(folder);
      const vault = await unlockedStore(folder);
      await vault.ensureDocumentEntry('pending-edit');
      const removeFailing = onBeforeLock(async () => {
        throw new Error('broken hook');
      });
      const removeSave = onBeforeLock(() => vault.writeDocumentContent('pending-edit', 'pending-edit', 'typed before lock'));
      try {
        await vault.lock();
      } finally {
        removeFailing();
        removeSave();
      }
      expect(vault.masterKey).toBeNull();
      expect(await vault.unlockVault(PASSWORD)).toBe(true);
      expect(await vault.readDocumentContent('pending-edit')).toBe('typed before lock');
      await vault.lock();
    });

    it.each([
      ['disconnecting', () => null],
      ['switching to another folder', (other: string) => other],
    ])('saves the last edit before %s', async (_case, target) => {
      const folder = await newFolder();
      const other = await newFolder();
      await lightVault(folder);
      const vault = await unlockedStore(folder);
      await vault.ensureDocumentEntry('typing');
      const removeSave = onBeforeLock(() => vault.writeDocumentContent('typing', 'typing', 'the last seconds of typing'));
      try {
        await vault.setVaultRoot(target(other));
      } finally {
        removeSave();
      }
      expect(vault.isUnlocked).toBe(false);
      expect(await readdir(other)).toEqual([]);
      setActivePinia(createPinia());
      const again = await unlockedStore(folder);
      expect(await again.readDocumentContent('typing')).toBe('the last seconds of typing');
      await again.lock();
    });

    it('zeroes the keys after a bounded wait when the host stops answering', async () => {
      const folder = await newFolder();
      await lightVault(folder);
      const vault = await unlockedStore(folder);
      await vault.writeDocumentContent('d', 't', 'body');
      const key = vault.masterKey!;
      vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
      process.kill(host.pid, 'SIGSTOP');
      try {
        const locking = vault.lock();
        await vi.advanceTimersByTimeAsync(LOCK_WAIT_MS);
        await locking;
        expect(vault.isUnlocked).toBe(false);
        expect(vault.masterKey).toBeNull();
        expect(key.every((byte) => byte === 0)).toBe(true);
      } finally {
        process.kill(host.pid, 'SIGCONT');
        vi.useRealTimers();
      }
      // What the journal holds survives: the next unlock shows the write.
      expect(await vault.unlockVault(PASSWORD)).toBe(true);
      expect(await vault.readDocumentContent('d')).toBe('body');
      await vault.lock();
    });

    it('writes the manifest whole before a critical operation reads the vault', async () => {
      const folder = await newFolder();
      await lightVault(folder);
      const vault = await unlockedStore(folder);
      const key = vault.masterKey!.slice();
      const stored = async () => {
        const sealed = new Uint8Array(await readFile(join(folder, 'manifest.enc')));
        return JSON.parse(new TextDecoder().decode(await cryptoService.decryptBytes(sealed, key))) as { docs: object };
      };
      // While one operation runs, nothing is saved in the background.
      const endFirst = criticalOperations.begin('already running')!;
      try {
        await vault.writeDocumentContent('d', 't', 'body');
        expect(Object.keys((await stored()).docs)).toEqual([]);
        await criticalOperations.run('upload', async () => {
          expect(Object.keys((await stored()).docs)).toEqual(['d']);
          expect(await readdir(folder)).not.toContain('manifest.journal');
        });
      } finally {
        endFirst();
      }
      await vault.lock();
    });

    it('forgets everything when the folder is cleared', async () => {
      const folder = await newFolder();
      await lightVault(folder);
      const vault = await unlockedStore(folder);
      await vault.setVaultRoot(null);
      expect(vault.vaultRoot).toBeNull();
      expect(vault.vaultConfig).toBeNull();
      expect(vault.isUnlocked).toBe(false);
      expect(vault.lastVerifiedTime).toBe(0);
    });
  });

  describe('a configuration that cannot be used', () => {
    it.each([
      ['written by a newer version', JSON.stringify({ version: 2, vaultId: 'v' }), { kind: 'unsupported_version', version: '2' }],
      ['damaged', '{"version": 1, "vaultId": ', { kind: 'damaged' }],
      ['not a vault configuration', JSON.stringify({ version: 'one' }), { kind: 'damaged' }],
    ])('is reported, not thrown at start-up, when %s', async (_case, text, problem) => {
      const folder = await newFolder();
      await writeFile(join(folder, 'vault.json'), text);
      const vault = useVaultStore();
      await vault.setVaultRoot(folder);
      expect(vault.vaultRoot).toBe(folder);
      expect(vault.vaultConfig).toBeNull();
      expect(vault.vaultConfigError).toEqual(problem);
      vault.resetInitialization();
      await expect(vault.init()).resolves.toBeUndefined();
      expect(vault.vaultConfigError).toEqual(problem);
      await vault.setVaultRoot(null);
      expect(vault.vaultConfigError).toBeNull();
    });
  });
});
