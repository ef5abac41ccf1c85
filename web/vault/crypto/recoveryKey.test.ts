import { describe, expect, it } from 'vitest';
import { formatRecoveryKey, generateRecoveryKey, generateRecoverySalt, parseRecoveryKey } from './recoveryKey';

describe('recovery key text', () => {
  it('shows the first 8 of 10 random bytes as four uppercase groups', () => {
    const random = Uint8Array.from([0x0a, 0xbc, 0xde, 0xf0, 0x12, 0x34, 0x56, 0x78, 0xff, 0xee]);
    expect(formatRecoveryKey(random)).toBe('VAULT-0ABC-DEF0-1234-5678');
  });

  it('generates 25-character keys that parse back unchanged', () => {
    const key = generateRecoveryKey();
    expect(key).toHaveLength(25);
    expect(parseRecoveryKey(key)).toBe(key);
    expect(generateRecoveryKey()).not.toBe(key);
  });

  it.each([
    ['VAULT-0ABC-DEF0-1234-5678', 'VAULT-0ABC-DEF0-1234-5678'],
    ['vault-0abc-def0-1234-5678', 'VAULT-0ABC-DEF0-1234-5678'],
    ['  Vault-0aBc-DEF0-1234-5678 \n', 'VAULT-0ABC-DEF0-1234-5678'],
    ['\tVAULT-0ABC-DEF0-1234-5678\r\n', 'VAULT-0ABC-DEF0-1234-5678'],
  ])('accepts %j as %s', (input, expected) => {
    expect(parseRecoveryKey(input)).toBe(expected);
  });

  it.each([
    '',
    'VAULT-0ABC-DEF0-1234',
    'VAULT-0ABC-DEF0-1234-56789',
    'VAULT-0ABC-DEF0-1234-567G',
    'VAULT 0ABC DEF0 1234 5678',
    'VAULT-0ABC-DEF0 -1234-5678',
    '0ABC-DEF0-1234-5678',
    'KEY-0ABC-DEF0-1234-5678',
    'VAULT-0ABCDEF012345678',
  ])('rejects %j', (input) => {
    expect(parseRecoveryKey(input)).toBeNull();
  });

  it('makes recovery salts of 16 random bytes in lowercase hex', () => {
    const salt = generateRecoverySalt();
    expect(salt).toMatch(/^[0-9a-f]{32}$/);
    expect(generateRecoverySalt()).not.toBe(salt);
  });
});
