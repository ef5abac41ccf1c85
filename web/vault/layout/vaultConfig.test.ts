import { describe, expect, it } from 'vitest';
import { parseVaultConfig, serializeVaultConfig, type VaultConfig } from './vaultConfig';

const kdf = { alg: 'argon2id', salt: '00112233445566778899aabbccddeeff', params: { memory: 65536, iterations: 3, parallelism: 2 } };
const keys = {
  masterKeyEnc: 'aa',
  masterKeyNonce: 'bb',
  masterKeyByRecoveryEnc: 'cc',
  masterKeyByRecoveryNonce: 'dd',
  recoverySalt: 'ee',
};
const config = { version: 1, vaultId: 'vault-1', kdf, crypto: { alg: 'XChaCha20-Poly1305' }, createdAt: 1700000000000, keys };

describe('vault configuration', () => {
  it.each([
    ['version 2', { ...config, version: 2 }, 'Unsupported vault config version: 2'],
    ['version as text', { ...config, version: '1' }, 'Unsupported vault config version: 1'],
    ['no version', { ...config, version: undefined }, 'Unsupported vault config version: undefined'],
    ['not a record', [1], 'Unsupported vault config version: undefined'],
    ['newer format with another shape', { version: 3 }, 'Unsupported vault config version: 3'],
    ['no kdf record', { ...config, kdf: undefined }, 'Invalid vault config'],
    ['kdf without limits', { ...config, kdf: { alg: 'argon2id', salt: kdf.salt } }, 'Invalid vault config'],
    ['keys missing a wrap', { ...config, keys: { ...keys, masterKeyEnc: undefined } }, 'Invalid vault config'],
    ['no vault id', { ...config, vaultId: undefined }, 'Invalid vault config'],
  ])('refuses %s', (_name, value, message) => {
    expect(() => parseVaultConfig(JSON.stringify(value))).toThrow(new Error(message));
  });

  it('lets JSON syntax errors through as they are', () => {
    expect(() => parseVaultConfig('{"version": 1,')).toThrow(SyntaxError);
  });

  it('accepts a legacy configuration without keys', () => {
    const { keys: _keys, ...legacy } = config;
    expect(parseVaultConfig(JSON.stringify(legacy)).keys).toBeUndefined();
  });

  it('writes two-space JSON with the fields in their fixed order and keeps unknown fields', () => {
    const shuffled = { keys, extra: { kept: true }, createdAt: config.createdAt, crypto: config.crypto, kdf, vaultId: 'vault-1', version: 1 };
    const text = serializeVaultConfig(parseVaultConfig(JSON.stringify(shuffled)));
    expect(Object.keys(JSON.parse(text))).toEqual(['version', 'vaultId', 'kdf', 'crypto', 'createdAt', 'keys', 'extra']);
    expect(text).toBe(JSON.stringify(JSON.parse(text), null, 2));
    expect(text.split('\n')[1]).toBe('  "version": 1,');
  });

  it('leaves keys out of a legacy configuration instead of writing null', () => {
    const { keys: _keys, ...legacy } = config;
    expect(serializeVaultConfig(legacy as VaultConfig)).not.toContain('keys');
  });
});
