import { beforeAll, describe, expect, it, vi } from 'vitest';
import type { Argon2Request } from './argon2';
import { CryptoService, cryptoService, dropKey, withKey } from './cryptoService';
import { sameThreadKdf } from './kdfRunner';
import { CANNOT_DECRYPT, INVALID_BLOB, UNSUPPORTED_VERSION } from './sealing';
import { loadSodium, sodiumHeap, type Sodium } from './sodium';

// The smallest limits libsodium allows, to keep Argon2id quick in tests.
const SMALL = { opslimit: 1, memlimit: 8192 };

let sodium: Sodium;
beforeAll(async () => {
  sodium = await loadSodium();
});

/** Whether the module heap still holds `bytes` anywhere. */
function heapContains(bytes: Uint8Array): boolean {
  const heap = sodiumHeap(sodium);
  const first = bytes[0]!;
  for (let i = heap.indexOf(first); i !== -1; i = heap.indexOf(first, i + 1)) {
    if (bytes.every((byte, j) => heap[i + j] === byte)) return true;
  }
  return false;
}

/** A KDF runner that records each request's limits and the keys it hands out. */
function recordingKdf() {
  const requests: Array<Omit<Argon2Request, 'password'> & { password: Uint8Array }> = [];
  const keys: Uint8Array[] = [];
  const run = async (request: Argon2Request) => {
    requests.push(request);
    const key = await sameThreadKdf(request);
    keys.push(key);
    return key;
  };
  return { run, requests, keys };
}

describe('sealed bytes', () => {
  it('lays out version 1, the nonce and ciphertext with tag, and opens again', async () => {
    const key = await cryptoService.generateKey();
    const plaintext = Uint8Array.from([0, 1, 2, 255, 254]);
    const sealed = await cryptoService.encryptBytes(plaintext, key);
    expect(sealed[0]).toBe(1);
    expect(sealed).toHaveLength(1 + 24 + plaintext.length + 16);
    expect(await cryptoService.decryptBytes(sealed, key)).toEqual(plaintext);
    expect(await cryptoService.decryptBytes(await cryptoService.encryptBytes(new Uint8Array(0), key), key)).toEqual(
      new Uint8Array(0),
    );
  });

  it('fails with the fixed message for each kind of bad input', async () => {
    const key = await cryptoService.generateKey();
    const otherKey = await cryptoService.generateKey();
    const sealed = await cryptoService.encryptBytes(new TextEncoder().encode('manifest'), key);
    const altered = (index: number) => {
      const copy = sealed.slice();
      copy[index]! ^= 0x01;
      return copy;
    };
    const withVersion = (version: number) => Uint8Array.from([version, ...sealed.subarray(1)]);
    const cases: Array<[string, Uint8Array | null, Uint8Array, string]> = [
      ['missing input', null, key, INVALID_BLOB],
      ['24 bytes', sealed.subarray(0, 24), key, INVALID_BLOB],
      // A version check after decryption would let this one through: the rest is sound.
      ['version 2', withVersion(2), key, UNSUPPORTED_VERSION],
      ['version 0', withVersion(0), key, UNSUPPORTED_VERSION],
      ['version and nonce only', sealed.subarray(0, 25), key, CANNOT_DECRYPT],
      ['wrong key', sealed, otherKey, CANNOT_DECRYPT],
      ['altered nonce', altered(5), key, CANNOT_DECRYPT],
      ['altered ciphertext', altered(26), key, CANNOT_DECRYPT],
      ['altered tag', altered(sealed.length - 1), key, CANNOT_DECRYPT],
      ['short key', sealed, key.subarray(0, 16), CANNOT_DECRYPT],
    ];
    for (const [, input, useKey, message] of cases) {
      await expect(cryptoService.decryptBytes(input as Uint8Array, useKey)).rejects.toThrow(message);
    }
    expect(CANNOT_DECRYPT).toContain('ciphertext cannot be decrypted');
  });
});

describe('sealed text', () => {
  it('round-trips text, with a 48-digit lowercase hex nonce', async () => {
    const key = await cryptoService.generateKey();
    const sealed = await cryptoService.encrypt('密钥 — secret ✓', key);
    expect(sealed.nonce).toMatch(/^[0-9a-f]{48}$/);
    expect(sealed.ciphertext).toMatch(/^[0-9a-f]+$/);
    expect(await cryptoService.decrypt(sealed, key)).toBe('密钥 — secret ✓');
  });

  it('seals bytes and accepts hex in either case', async () => {
    const key = await cryptoService.generateKey();
    const sealed = await cryptoService.encrypt(new TextEncoder().encode('bytes in'), key);
    const upper = { nonce: sealed.nonce.toUpperCase(), ciphertext: sealed.ciphertext.toUpperCase() };
    expect(await cryptoService.decrypt(upper, key)).toBe('bytes in');
  });

  it('draws a fresh nonce for every sealing', async () => {
    const key = await cryptoService.generateKey();
    const first = await cryptoService.encrypt('same', key);
    const second = await cryptoService.encrypt('same', key);
    expect(second.nonce).not.toBe(first.nonce);
    expect(second.ciphertext).not.toBe(first.ciphertext);
  });

  it('reports every opening failure as undecryptable', async () => {
    const key = await cryptoService.generateKey();
    const sealed = await cryptoService.encrypt('config', key);
    const flipped = sealed.ciphertext.replace(/^./, (c) => (c === '0' ? '1' : '0'));
    const cases = [
      { ...sealed, ciphertext: flipped },
      { ...sealed, nonce: sealed.nonce.slice(0, 46) },
      { ...sealed, nonce: 'zz' + sealed.nonce.slice(2) },
      { ...sealed, ciphertext: sealed.ciphertext.slice(0, 30) },
    ];
    for (const bad of cases) {
      await expect(cryptoService.decrypt(bad, key)).rejects.toThrow(CANNOT_DECRYPT);
    }
    await expect(cryptoService.decrypt(sealed, await cryptoService.generateKey())).rejects.toThrow(CANNOT_DECRYPT);
  });
});

describe('keys', () => {
  it('makes 32-byte random keys', async () => {
    const key = await cryptoService.generateKey();
    expect(key).toHaveLength(32);
    expect(await cryptoService.generateKey()).not.toEqual(key);
  });

  it('fingerprints with unkeyed BLAKE2b-256', async () => {
    expect(await cryptoService.hashKey(new Uint8Array(0))).toBe(
      '0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8',
    );
  });

  it('derives block sub-keys that differ per block id and repeat for the same id', async () => {
    const docKey = await cryptoService.generateKey();
    const a = await cryptoService.deriveSubKey(docKey, 'block:a1');
    const b = await cryptoService.deriveSubKey(docKey, 'block:b2');
    expect(a).toHaveLength(32);
    expect(a).not.toEqual(b);
    expect(await cryptoService.deriveSubKey(docKey, 'block:a1')).toEqual(a);
    expect(await cryptoService.deriveSubKey(await cryptoService.generateKey(), 'block:a1')).not.toEqual(a);
    // Keyed, not a fingerprint of the context.
    expect(sodium.to_hex(a)).not.toBe(await cryptoService.hashKey(new TextEncoder().encode('block:a1')));
  });
});

describe('deriveKey', () => {
  it('repeats for the same password and salt, and draws a salt when none is given', async () => {
    const fresh = await cryptoService.deriveKey('correct horse', undefined, SMALL);
    expect(fresh.key).toHaveLength(32);
    expect(fresh.salt).toMatch(/^[0-9a-f]{32}$/);
    const again = await cryptoService.deriveKey('correct horse', fresh.salt.toUpperCase(), SMALL);
    expect(again).toEqual(fresh);
    expect((await cryptoService.deriveKey('correct horse', undefined, SMALL)).salt).not.toBe(fresh.salt);
    expect((await cryptoService.deriveKey('correct horsf', fresh.salt, SMALL)).key).not.toEqual(fresh.key);
    expect((await cryptoService.deriveKey('correct horse', fresh.salt, { ...SMALL, opslimit: 2 })).key).not.toEqual(
      fresh.key,
    );
  });

  it("uses libsodium's interactive limits unless a limit is a number", async () => {
    const kdf = recordingKdf();
    const service = new CryptoService(kdf.run);
    await service.deriveKey('pw', undefined, { opslimit: '1', memlimit: 8192 });
    await service.deriveKey('pw', undefined, { opslimit: 1 });
    expect(kdf.requests.map(({ opslimit, memlimit }) => ({ opslimit, memlimit }))).toEqual([
      { opslimit: 2, memlimit: 8192 },
      { opslimit: 1, memlimit: 67108864 },
    ]);
    expect(await service.defaultLimits()).toEqual({ opslimit: 2, memlimit: 67108864 });
  });

  it('consumes the password bytes it hands to the derivation', async () => {
    const kdf = recordingKdf();
    await new CryptoService(kdf.run).deriveKey('hunter2-hunter2', undefined, SMALL);
    expect(kdf.requests[0]!.password.every((byte) => byte === 0)).toBe(true);
  });

  it('rejects limits below the minimum and wipes the password bytes anyway', async () => {
    const kdf = recordingKdf();
    await expect(new CryptoService(kdf.run).deriveKey('pw', undefined, { opslimit: 1, memlimit: 1024 })).rejects.toThrow();
    expect(kdf.requests[0]!.password.every((byte) => byte === 0)).toBe(true);
  });
});

describe('zeroisation', () => {
  it('dropKey overwrites the array, and withKey drops even when the use fails', async () => {
    const key = await cryptoService.generateKey();
    dropKey(key);
    expect(key.every((byte) => byte === 0)).toBe(true);
    dropKey(null);

    const held = await cryptoService.generateKey();
    await expect(withKey(held, () => Promise.reject(new Error('boom')))).rejects.toThrow('boom');
    expect(held.every((byte) => byte === 0)).toBe(true);
  });

  it('leaves no copy of a key it was given in the libsodium heap', async () => {
    // Only keys passed in: BLAKE2b and Argon2id leave their output on the
    // module's own stack, which the wrappers give no way to clear.
    const key = await cryptoService.generateKey();
    const sealed = await cryptoService.encryptBytes(new Uint8Array(64), key);
    await cryptoService.decryptBytes(sealed, key);
    await expect(cryptoService.decryptBytes(sealed, key.map((byte) => byte ^ 1))).rejects.toThrow();
    await cryptoService.decrypt(await cryptoService.encrypt('text', key), key);
    await cryptoService.deriveSubKey(key, 'block:x');
    expect(heapContains(key)).toBe(false);
  });

  it('the heap check finds bytes that are there', () => {
    const marker = sodium.randombytes_buf(32);
    const address = (sodium as unknown as { libsodium: { _malloc(n: number): number } }).libsodium._malloc(32);
    sodiumHeap(sodium).set(marker, address);
    expect(heapContains(marker)).toBe(true);
    (sodium as unknown as { libsodium: { _free(a: number): void } }).libsodium._free(address);
    expect(heapContains(marker)).toBe(false);
  });
});

describe('init', () => {
  it('fails with the fixed message when libsodium cannot load', async () => {
    vi.resetModules();
    vi.doMock('libsodium-wrappers-sumo', () => ({ default: { ready: Promise.reject(new Error('no wasm')) } }));
    try {
      const { CryptoService: Fresh } = await import('./cryptoService');
      const service = new Fresh();
      await expect(service.init()).rejects.toThrow('Libsodium failed to load');
      await expect(service.generateKey()).rejects.toThrow('Libsodium failed to load');
    } finally {
      vi.doUnmock('libsodium-wrappers-sumo');
      vi.resetModules();
    }
  });
});
