import { describe, expect, it } from 'vitest';
import type { Argon2Request } from './argon2';
import { decodeBase64Bytes } from './base64Bytes';
import { CryptoService, cryptoService } from './cryptoService';
import { sameThreadKdf } from './kdfRunner';
import { CANNOT_DECRYPT } from './sealing';
import { INVALID_RECOVERY_KEY, kdfLimits, NEW_VAULT_KDF_PARAMS, VaultKeyring, type KdfParams, type VaultKeyConfig } from './vaultKeys';

// The smallest Argon2id work libsodium allows (8 KiB, one pass).
const SMALL: KdfParams = { memory: 8, iterations: 1, parallelism: 2 };

const isZero = (bytes: Uint8Array) => bytes.every((byte) => byte === 0);

/** A keyring whose derivations are recorded, to check that every derived key is dropped. */
function recordingKeyring() {
  const derived: Uint8Array[] = [];
  const limits: Array<{ opslimit: number; memlimit: number }> = [];
  const run = async (request: Argon2Request) => {
    limits.push({ opslimit: request.opslimit, memlimit: request.memlimit });
    const key = await sameThreadKdf(request);
    derived.push(key);
    return key;
  };
  return { keyring: new VaultKeyring(new CryptoService(run)), derived, limits };
}

async function newVault(params = SMALL) {
  const created = await new VaultKeyring().createVaultKeys('master pw', params);
  const config: VaultKeyConfig = { kdf: created.kdf, keys: created.keys };
  return { ...created, config };
}

describe('kdf limits', () => {
  it('reads iterations as the operations limit and memory as kibibytes', () => {
    expect(kdfLimits(NEW_VAULT_KDF_PARAMS)).toEqual({ opslimit: 3, memlimit: 67108864 });
  });
});

describe('vault creation keys', () => {
  it('records the kdf and derives the password key with exactly what it records', async () => {
    const { keyring, limits } = recordingKeyring();
    const created = await keyring.createVaultKeys('master pw', SMALL);
    expect(created.kdf).toEqual({ alg: 'argon2id', salt: expect.stringMatching(/^[0-9a-f]{32}$/), params: SMALL });
    expect(created.keys.recoverySalt).toMatch(/^[0-9a-f]{32}$/);
    expect(created.masterKey).toHaveLength(32);
    // Both derivations (password, recovery key) use the recorded limits.
    expect(limits).toEqual([kdfLimits(SMALL), kdfLimits(SMALL)]);
  });

  it('drops the password key and the recovery key’s key once the wraps are made', async () => {
    const { keyring, derived } = recordingKeyring();
    const created = await keyring.createVaultKeys('master pw', SMALL);
    expect(derived).toHaveLength(2);
    expect(derived.every(isZero)).toBe(true);
    expect(isZero(created.masterKey)).toBe(false);
  });

  it('wraps the master key as 44 characters of base64 text', async () => {
    const vault = await newVault();
    const passwordKey = await new VaultKeyring().derivePasswordKey('master pw', vault.kdf);
    const text = await cryptoService.decrypt(
      { ciphertext: vault.keys.masterKeyEnc, nonce: vault.keys.masterKeyNonce },
      passwordKey,
    );
    expect(text).toHaveLength(44);
    expect(decodeBase64Bytes(new TextEncoder().encode(text))).toEqual(vault.masterKey);
  });
});

describe('unlocking', () => {
  it('opens with the password and with the recovery key as a user may type it', async () => {
    const vault = await newVault();
    const keyring = new VaultKeyring();
    expect(await keyring.unlockWithPassword('master pw', vault.config)).toEqual(vault.masterKey);
    const typed = `  ${vault.recoveryKey.toLowerCase()}\n`;
    expect(await keyring.unlockWithRecoveryKey(typed, vault.config)).toEqual(vault.masterKey);
  });

  it('fails on a wrong password or recovery key, dropping the derived key', async () => {
    const vault = await newVault();
    const { keyring, derived } = recordingKeyring();
    await expect(keyring.unlockWithPassword('master pW', vault.config)).rejects.toThrow(CANNOT_DECRYPT);
    const otherKey = vault.recoveryKey.replace(/.$/, (c) => (c === '0' ? '1' : '0'));
    await expect(keyring.unlockWithRecoveryKey(otherKey, vault.config)).rejects.toThrow(CANNOT_DECRYPT);
    expect(derived).toHaveLength(2);
    expect(derived.every(isZero)).toBe(true);
  });

  it('refuses a malformed recovery key without deriving anything', async () => {
    const vault = await newVault();
    const { keyring, derived } = recordingKeyring();
    await expect(keyring.unlockWithRecoveryKey('VAULT-1234', vault.config)).rejects.toThrow(INVALID_RECOVERY_KEY);
    expect(derived).toHaveLength(0);
  });

  it('gives the password key itself as the master key of a legacy vault', async () => {
    const keyring = new VaultKeyring();
    const legacy: VaultKeyConfig = { kdf: { alg: 'argon2id', salt: '00'.repeat(16), params: SMALL } };
    const masterKey = await keyring.unlockWithPassword('old pw', legacy);
    expect(masterKey).toEqual(await keyring.derivePasswordKey('old pw', legacy.kdf));
    await expect(keyring.unlockWithRecoveryKey('VAULT-0000-0000-0000-0000', legacy)).rejects.toThrow(
      'Legacy vault does not support recovery key',
    );
  });
});

describe('password verification', () => {
  it('compares the unwrapped key with the master key in memory and drops every derived key', async () => {
    const vault = await newVault();
    const { keyring, derived } = recordingKeyring();
    expect(await keyring.verifyPassword('master pw', vault.config, vault.masterKey)).toBe(true);
    expect(await keyring.verifyPassword('master pw', vault.config, await cryptoService.generateKey())).toBe(false);
    await expect(keyring.verifyPassword('wrong', vault.config, vault.masterKey)).rejects.toThrow(CANNOT_DECRYPT);
    expect(derived).toHaveLength(3);
    expect(derived.every(isZero)).toBe(true);
    expect(isZero(vault.masterKey)).toBe(false);
  });

  it('compares the password key itself in a legacy vault', async () => {
    const keyring = new VaultKeyring();
    const legacy: VaultKeyConfig = { kdf: { alg: 'argon2id', salt: 'ab'.repeat(16), params: SMALL } };
    const masterKey = await keyring.unlockWithPassword('old pw', legacy);
    expect(await keyring.verifyPassword('old pw', legacy, masterKey)).toBe(true);
    expect(await keyring.verifyPassword('other', legacy, masterKey)).toBe(false);
    expect(isZero(masterKey)).toBe(false);
  });
});

describe('re-wrapping', () => {
  it('a new password keeps the recovery key working; a new recovery key replaces the old one', async () => {
    const vault = await newVault();
    const keyring = new VaultKeyring();
    const { kdf, ...passwordWrap } = await keyring.wrapForPassword(vault.masterKey, 'new pw', SMALL);
    expect(kdf.salt).not.toBe(vault.kdf.salt);
    const afterReset: VaultKeyConfig = { kdf, keys: { ...vault.keys, ...passwordWrap } };
    expect(await keyring.unlockWithPassword('new pw', afterReset)).toEqual(vault.masterKey);
    expect(await keyring.unlockWithRecoveryKey(vault.recoveryKey, afterReset)).toEqual(vault.masterKey);

    const { recoveryKey, ...recoveryWrap } = await keyring.wrapForRecovery(vault.masterKey, SMALL);
    const afterRegenerate: VaultKeyConfig = { kdf, keys: { ...afterReset.keys!, ...recoveryWrap } };
    expect(await keyring.unlockWithRecoveryKey(recoveryKey, afterRegenerate)).toEqual(vault.masterKey);
    await expect(keyring.unlockWithRecoveryKey(vault.recoveryKey, afterRegenerate)).rejects.toThrow(CANNOT_DECRYPT);
  });
});
