// The page's cryptography against Debian's native libsodium, through the
// sodium_interop program that the host build makes.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import { cryptoService } from './cryptoService';
import { loadSodium, type Sodium } from './sodium';
import { kdfLimits, VaultKeyring, type KdfParams } from './vaultKeys';

const NATIVE = fileURLToPath(new URL('../../../build/host/tests/sodium_interop', import.meta.url));
const built = existsSync(NATIVE);
if (!built) console.warn(`Skipping native libsodium interop: ${NATIVE} is not built (ninja -C build/host).`);

type NativeResult = Record<string, unknown> & { error?: string };

function runNative(requests: object[]): NativeResult[] {
  const child = spawnSync(NATIVE, { input: JSON.stringify(requests), encoding: 'utf8' });
  if (child.status !== 0) throw new Error(`sodium_interop failed: ${child.stderr}`);
  const results = JSON.parse(child.stdout) as NativeResult[];
  results.forEach((result, i) => {
    if (result.error) throw new Error(`native request ${i} failed: ${result.error}`);
  });
  return results;
}

// Small limits keep the run short; the larger pair shows multi-pass, multi-block agreement.
const SMALL: KdfParams = { memory: 8, iterations: 1, parallelism: 2 };
const LIMITS = [kdfLimits(SMALL), { opslimit: 3, memlimit: 1 << 20 }];
const PASSWORD = 'pässwörd 密码 🔑';
const SALT = '000102030405060708090a0b0c0d0e0f';
const CONTEXTS = ['block:3f2a9c1e-0000-4000-8000-1234567890ab', 'settings:s3-credentials:v1', 'dev-workspace-v2'];

let sodium: Sodium;
beforeAll(async () => {
  sodium = await loadSodium();
});

describe.skipIf(!built)('interoperability with native libsodium', () => {
  it('derives the same Argon2id keys, sub-keys and fingerprints', async () => {
    const parent = await cryptoService.generateKey();
    const native = runNative([
      ...LIMITS.map((limits) => ({ op: 'derive', password: PASSWORD, salt: SALT, ...limits })),
      ...CONTEXTS.map((context) => ({ op: 'subkey', key: sodium.to_hex(parent), context })),
      { op: 'fingerprint', bytes: sodium.to_hex(parent) },
    ]);
    const web = [
      ...(await Promise.all(LIMITS.map(async (limits) => (await cryptoService.deriveKey(PASSWORD, SALT, limits)).key))),
      ...(await Promise.all(CONTEXTS.map((context) => cryptoService.deriveSubKey(parent, context)))),
    ].map((key) => sodium.to_hex(key));
    expect(native.slice(0, -1).map((result) => result.key)).toEqual(web);
    expect(native.at(-1)!.hash).toBe(await cryptoService.hashKey(parent));
  });

  it('opens natively what the page sealed', async () => {
    const key = await cryptoService.generateKey();
    const masterKey = await cryptoService.generateKey();
    const bytes = Uint8Array.from({ length: 300 }, (_, i) => (i * 7) & 255);
    const text = await cryptoService.encrypt('{"title":"笔记 ✓"}', key);
    const sealed = await cryptoService.encryptBytes(bytes, key);
    const { kdf, masterKeyEnc, masterKeyNonce } = await new VaultKeyring().wrapForPassword(masterKey, PASSWORD, SMALL);

    const [openedText, openedBytes, unwrapped] = runNative([
      { op: 'open-text', key: sodium.to_hex(key), ...text },
      { op: 'open-bytes', key: sodium.to_hex(key), sealed: Buffer.from(sealed).toString('base64') },
      { op: 'unwrap-master', password: PASSWORD, salt: kdf.salt, ...kdfLimits(SMALL), masterKeyEnc, masterKeyNonce },
    ]);
    expect(openedText!.plaintext).toBe('{"title":"笔记 ✓"}');
    expect(openedBytes!.plaintext).toBe(sodium.to_hex(bytes));
    expect(unwrapped!.masterKey).toBe(sodium.to_hex(masterKey));
  });

  it('opens in the page what native libsodium sealed', async () => {
    const key = await cryptoService.generateKey();
    const masterKey = await cryptoService.generateKey();
    const [text, sealed, wrap] = runNative([
      { op: 'seal-text', key: sodium.to_hex(key), plaintext: '{"title":"笔记 ✓"}' },
      { op: 'seal-bytes', key: sodium.to_hex(key), plaintext: '00ff10' },
      {
        op: 'wrap-master',
        password: PASSWORD,
        salt: SALT,
        ...kdfLimits(SMALL),
        masterKey: sodium.to_hex(masterKey),
      },
    ]);
    expect(await cryptoService.decrypt(text as { nonce: string; ciphertext: string }, key)).toBe('{"title":"笔记 ✓"}');
    const blob = Uint8Array.from(Buffer.from(sealed!.sealed as string, 'base64'));
    expect(await cryptoService.decryptBytes(blob, key)).toEqual(Uint8Array.from([0x00, 0xff, 0x10]));
    const config = {
      kdf: { alg: 'argon2id' as const, salt: SALT, params: SMALL },
      keys: {
        masterKeyEnc: wrap!.masterKeyEnc as string,
        masterKeyNonce: wrap!.masterKeyNonce as string,
        masterKeyByRecoveryEnc: '',
        masterKeyByRecoveryNonce: '',
        recoverySalt: SALT,
      },
    };
    expect(await new VaultKeyring().unlockWithPassword(PASSWORD, config)).toEqual(masterKey);
  });
});
