import { describe, expect, it } from 'vitest';
import { checkIncomingVaultConfig } from './incomingVaultConfig';

const params = { memory: 65536, iterations: 3, parallelism: 2 };
const keys = { masterKeyEnc: 'aa', masterKeyNonce: 'bb', masterKeyByRecoveryEnc: 'cc', masterKeyByRecoveryNonce: 'dd', recoverySalt: 'ee' };
const config = (changes: Record<string, unknown> = {}, kdfParams: Record<string, unknown> = params) =>
  JSON.stringify({
    version: 1,
    vaultId: 'vault-1',
    kdf: { alg: 'argon2id', salt: '00112233445566778899aabbccddeeff', params: kdfParams },
    crypto: { alg: 'XChaCha20-Poly1305' },
    createdAt: 1,
    keys,
    ...changes,
  });

describe('a vault.json from the bucket', () => {
  it('is taken when it parses, names this vault and keeps the limits within bounds', () => {
    const outcome = checkIncomingVaultConfig(config(), 'vault-1');
    expect(outcome.ok && outcome.config.vaultId).toBe('vault-1');
  });

  it.each([
    ['text that is no JSON', '{"version": 1,', /JSON|Unexpected|Expected/],
    ['another version', config({ version: 2 }), /Unsupported vault config version: 2/],
    ['another vault', config({ vaultId: 'vault-2' }), /does not match/],
    ['memory beyond the bound', config({}, { ...params, memory: 64 * 1024 * 1024 }), /out of bounds/],
    ['memory below the bound', config({}, { ...params, memory: 8 }), /out of bounds/],
    ['endless passes', config({}, { ...params, iterations: 1_000_000 }), /out of bounds/],
    ['limits that are not whole numbers', config({}, { ...params, iterations: 2.5 }), /Invalid vault config|out of bounds/],
  ])('is refused: %s', (_name, text, reason) => {
    const outcome = checkIncomingVaultConfig(text, 'vault-1');
    expect(outcome.ok).toBe(false);
    expect(!outcome.ok && outcome.reason).toMatch(reason);
  });
});
