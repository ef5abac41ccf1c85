// The S3 profile at rest and in use: sealing with real libsodium, the host's
// S3 commands through zarel-bridge against s3rver on loopback.
// Node environment with a DOM window for local storage only: the bridge and
// the S3 server need Node's URL, which a DOM test environment replaces.
import { Window } from 'happy-dom';
import { mkdtemp } from 'node:fs/promises';
import { join } from 'node:path';
import { createPinia, setActivePinia } from 'pinia';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { bridgeMissing, startBridge, type BridgeProcess } from '../runtime/testing/bridgeProcess';
import { cryptoService } from '../vault/crypto/cryptoService';
import { useVaultStore } from '../vault/vaultStore';
import { openS3Credentials, S3_CREDENTIALS_CONTEXT } from './s3CredentialSeal';
import { S3DiagnosticError } from './s3Errors';
import { useSettingsStore } from './settingsStore';
import { ACCESS_KEY_ID, SECRET_ACCESS_KEY, startS3Server, type S3Server } from '../../e2e/s3/s3Server';

const ACCESS_KEY = 'AKIDSEALTEST0001';
const SECRET = 'sealed-secret/Hk2+Lw8pQ';
const SHARED_CREDENTIALS = 'zarel-s3-credentials';
const VAULT = 'vault-a';
const OTHER_VAULT = 'vault-b';
const CREDENTIALS = `${SHARED_CREDENTIALS}:${VAULT}`;
const CONFIG = 'zarel-s3-config';
const LEGACY_CONFIG = 'kesti-s3-config';

function randomKey(): Uint8Array {
  return crypto.getRandomValues(new Uint8Array(32));
}

function flipFirstByte(hex: string): string {
  return `${(parseInt(hex.slice(0, 2), 16) ^ 0xff).toString(16).padStart(2, '0')}${hex.slice(2)}`;
}

function storedText(): string {
  return Object.keys(localStorage)
    .map((key) => `${key}=${localStorage.getItem(key)}`)
    .join('\n');
}

/** A store as the page gets it after a restart: fresh state, same local storage. */
function freshStore() {
  setActivePinia(createPinia());
  return useSettingsStore();
}

/** Credential saves run on a promise chain; an explicit persist waits for all before it. */
async function settled(store: ReturnType<typeof useSettingsStore>): Promise<void> {
  await store.persistS3Config();
}

const page = new Window();
const localStorage = page.localStorage;
let consoleLines: MockInstance[] = [];

function loggedText(): string {
  return consoleLines.flatMap((spy) => spy.mock.calls.map((call) => call.map(String).join(' '))).join('\n');
}

beforeEach(() => {
  vi.stubGlobal('window', page);
  localStorage.clear();
  consoleLines = (['log', 'warn', 'error'] as const).map((level) =>
    vi.spyOn(console, level).mockImplementation(() => {}),
  );
});

describe('credentials at rest', () => {
  it('seals the pair under the vault sub-key and keeps no plaintext in local storage', async () => {
    const key = randomKey();
    const store = freshStore();
    expect(await store.unlockS3Credentials(key, VAULT)).toBe(false);
    await store.setS3Config({ endpoint: 'https://oss-cn-beijing.aliyuncs.com', bucket: 'notes' });
    await store.setS3Config({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET });
    await settled(store);

    const raw = storedText();
    expect(raw).not.toContain(SECRET);
    expect(raw).not.toContain(ACCESS_KEY);
    const record = JSON.parse(localStorage.getItem(CREDENTIALS)!);
    expect(Object.keys(record)).toEqual(['version', 'ciphertext', 'nonce']);
    expect(record).toMatchObject({ version: 1, ciphertext: expect.stringMatching(/^[0-9a-f]+$/) });
    expect(JSON.parse(localStorage.getItem(CONFIG)!)).toMatchObject({
      endpoint: 'https://oss-cn-beijing.aliyuncs.com',
      bucket: 'notes',
      accessKeyId: '',
      secretAccessKey: '',
    });

    // The record opens with the sub-key of the documented context, not with the master key itself.
    const subKey = await cryptoService.deriveSubKey(key, S3_CREDENTIALS_CONTEXT);
    expect(await openS3Credentials(record, subKey)).toEqual({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET });
    await expect(openS3Credentials(record, key)).rejects.toThrow();

    const restarted = freshStore();
    expect(restarted.s3Config).toMatchObject({ accessKeyId: '', secretAccessKey: '', bucket: 'notes' });
    expect(await restarted.unlockS3Credentials(key, VAULT)).toBe(true);
    expect(restarted.s3Config).toMatchObject({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET });
    expect(key.some((byte) => byte !== 0)).toBe(true);
  });

  it('while locked the fields are empty and edits neither seal nor erase the record', async () => {
    const key = randomKey();
    const store = freshStore();
    await store.unlockS3Credentials(key, VAULT);
    await store.setS3Config({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET, bucket: 'notes' });
    await settled(store);
    const record = localStorage.getItem(CREDENTIALS);

    store.lockS3Credentials();
    expect(store.s3Config).toMatchObject({ accessKeyId: '', secretAccessKey: '', bucket: 'notes' });
    await store.setS3Config({ bucket: 'other', enabled: true });
    await store.setS3Config({ accessKeyId: '', secretAccessKey: '' });
    await store.setS3Config({ region: 'cn-hangzhou' }, { replace: true });
    await settled(store);
    expect(localStorage.getItem(CREDENTIALS)).toBe(record);

    expect(await store.unlockS3Credentials(key, VAULT)).toBe(true);
    expect(store.s3Config).toMatchObject({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET, region: 'cn-hangzhou' });
  });

  it('emptying both fields while unlocked removes the record, and the next unlock finds none', async () => {
    const key = randomKey();
    // A record of the earlier product this vault cannot open must not come back in its place.
    localStorage.setItem('kesti-s3-credentials', '{"version":1,"ciphertext":"00","nonce":"00"}');
    const store = freshStore();
    await store.unlockS3Credentials(key, VAULT);
    await store.setS3Config({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET });
    await store.setS3Config({ accessKeyId: '', secretAccessKey: '' });
    await settled(store);
    expect(localStorage.getItem(CREDENTIALS)).toBeNull();
    const restarted = freshStore();
    expect(await restarted.unlockS3Credentials(key, VAULT)).toBe(false);
    expect(restarted.s3Config).toMatchObject({ accessKeyId: '', secretAccessKey: '' });
  });

  it("each vault has its own record: another vault neither opens nor replaces the first one's", async () => {
    const first = randomKey();
    const store = freshStore();
    await store.unlockS3Credentials(first, VAULT);
    await store.setS3Config({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET });
    await settled(store);
    const record = localStorage.getItem(CREDENTIALS);
    store.lockS3Credentials();

    const second = randomKey();
    expect(await store.unlockS3Credentials(second, OTHER_VAULT)).toBe(false);
    expect(store.s3Config).toMatchObject({ accessKeyId: '', secretAccessKey: '' });
    await store.setS3Config({ accessKeyId: 'AKIDSECOND', secretAccessKey: 'second-secret', enabled: true });
    await settled(store);
    expect(localStorage.getItem(CREDENTIALS)).toBe(record);
    store.lockS3Credentials();

    // Both open with their own vault's key, each with its own pair.
    const restarted = freshStore();
    expect(await restarted.unlockS3Credentials(first, VAULT)).toBe(true);
    expect(restarted.s3Config.secretAccessKey).toBe(SECRET);
    restarted.lockS3Credentials();
    expect(await restarted.unlockS3Credentials(second, OTHER_VAULT)).toBe(true);
    expect(restarted.s3Config.secretAccessKey).toBe('second-secret');
  });

  it('the one record of earlier builds moves to the vault that can open it and stays put for the others', async () => {
    const owner = randomKey();
    const subKey = await cryptoService.deriveSubKey(owner, S3_CREDENTIALS_CONTEXT);
    const sealed = await cryptoService.encrypt(JSON.stringify({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET }), subKey);
    const shared = JSON.stringify({ version: 1, ...sealed });
    localStorage.setItem(SHARED_CREDENTIALS, shared);

    const store = freshStore();
    expect(await store.unlockS3Credentials(randomKey(), OTHER_VAULT)).toBe(false);
    expect(localStorage.getItem(SHARED_CREDENTIALS)).toBe(shared);
    expect(console.error).not.toHaveBeenCalled();
    store.lockS3Credentials();

    expect(await store.unlockS3Credentials(owner, VAULT)).toBe(true);
    expect(store.s3Config.secretAccessKey).toBe(SECRET);
    expect(localStorage.getItem(SHARED_CREDENTIALS)).toBeNull();
    expect(localStorage.getItem(CREDENTIALS)).toBe(shared);
    expect(await freshStore().unlockS3Credentials(owner, VAULT)).toBe(true);
  });

  it("a damaged record of the vault's own: logs the failure, leaves the fields empty and the record in place", async () => {
    const key = randomKey();
    localStorage.setItem(CREDENTIALS, '{"version":1,"ciphertext":"00","nonce":"00"}');
    const store = freshStore();
    expect(await store.unlockS3Credentials(key, VAULT)).toBe(false);
    expect(console.error).toHaveBeenCalledWith('[SettingsStore] Failed to decrypt S3 credentials');
    // Profile edits without a pair are no reason to drop it.
    await store.setS3Config({ bucket: 'changed', enabled: true });
    await settled(store);
    expect(localStorage.getItem(CREDENTIALS)).toBe('{"version":1,"ciphertext":"00","nonce":"00"}');

    // A pair saved over it replaces it.
    await store.setS3Config({ accessKeyId: 'AKIDNEW', secretAccessKey: 'new-secret' });
    await settled(store);
    expect(await freshStore().unlockS3Credentials(key, VAULT)).toBe(true);
  });

  it.each([
    // Every bit of the first byte flipped: a damage that never leaves the record as it was.
    ['damaged ciphertext', (r: { ciphertext: string }) => ({ ...r, ciphertext: flipFirstByte(r.ciphertext) })],
    ['malformed hexadecimal', (r: { ciphertext: string }) => ({ ...r, nonce: 'not hex' })],
  ])('a record with %s reads as undecryptable', async (_, damage) => {
    const key = randomKey();
    const store = freshStore();
    await store.unlockS3Credentials(key, VAULT);
    await store.setS3Config({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET });
    await settled(store);
    const damaged = JSON.stringify(damage(JSON.parse(localStorage.getItem(CREDENTIALS)!)));
    localStorage.setItem(CREDENTIALS, damaged);
    expect(await freshStore().unlockS3Credentials(key, VAULT)).toBe(false);
    expect(localStorage.getItem(CREDENTIALS)).toBe(damaged);
  });

  it('a sealed plaintext that is not the expected JSON fails without quoting it', async () => {
    const key = randomKey();
    const subKey = await cryptoService.deriveSubKey(key, S3_CREDENTIALS_CONTEXT);
    const sealed = await cryptoService.encrypt(`not json ${SECRET}`, subKey);
    localStorage.setItem(CREDENTIALS, JSON.stringify({ version: 1, ...sealed }));
    expect(await freshStore().unlockS3Credentials(key, VAULT)).toBe(false);
    expect(loggedText()).toContain('Failed to decrypt S3 credentials');
    expect(loggedText()).not.toContain(SECRET);
  });
});

describe('credentials entered while locked', () => {
  it('are kept in memory only and sealed at the next unlock, even after a failed attempt', async () => {
    const key = randomKey();
    const store = freshStore();
    await store.setS3Config({ endpoint: 'https://s3.example.com', accessKeyId: ACCESS_KEY, secretAccessKey: SECRET });
    await settled(store);
    expect(storedText()).not.toContain(SECRET);
    expect(localStorage.getItem(CREDENTIALS)).toBeNull();

    // A wrong password locks again, which empties the fields but keeps the typed pair.
    store.lockS3Credentials();
    expect(store.s3Config.secretAccessKey).toBe('');

    expect(await store.unlockS3Credentials(key, VAULT)).toBe(true);
    expect(store.s3Config).toMatchObject({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET });
    await settled(store);
    expect(storedText()).not.toContain(SECRET);
    expect(await freshStore().unlockS3Credentials(key, VAULT)).toBe(true);
  });

  it('wait for the vault they were entered for (a restore) and replace its older pair', async () => {
    const restoredVault = randomKey();
    const otherVault = randomKey();
    const store = freshStore();
    await store.unlockS3Credentials(restoredVault, VAULT);
    await store.setS3Config({ accessKeyId: 'AKIDOLD', secretAccessKey: 'old-secret' });
    await settled(store);
    store.lockS3Credentials();

    let chosen = VAULT;
    store.trackChosenVault(() => chosen);
    await store.setS3Config({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET, enabled: true, syncEnabled: true });
    // Another vault opened first gets nothing of them.
    chosen = OTHER_VAULT;
    expect(await store.unlockS3Credentials(otherVault, OTHER_VAULT)).toBe(false);
    await settled(store);
    expect(localStorage.getItem(`${SHARED_CREDENTIALS}:${OTHER_VAULT}`)).toBeNull();
    store.lockS3Credentials();

    expect(await store.unlockS3Credentials(restoredVault, VAULT)).toBe(true);
    await settled(store);
    expect(storedText()).not.toContain(SECRET);
    const restarted = freshStore();
    expect(await restarted.unlockS3Credentials(restoredVault, VAULT)).toBe(true);
    expect(restarted.s3Config).toMatchObject({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET, syncEnabled: true });
  });
});

describe('profiles with plaintext credentials from before sealing', () => {
  const legacyProfile = {
    endpoint: 'https://oss-cn-hangzhou.aliyuncs.com',
    accessKeyId: ACCESS_KEY,
    secretAccessKey: SECRET,
    region: 'cn-hangzhou',
    bucket: 'notes',
    enabled: true,
  };

  it.each([
    ['under the earlier product key', { [LEGACY_CONFIG]: legacyProfile }],
    ['under the current key', { [CONFIG]: legacyProfile }],
    ['under both keys', { [CONFIG]: legacyProfile, [LEGACY_CONFIG]: { ...legacyProfile, bucket: 'older' } }],
  ])('%s: the plaintext leaves local storage at once and the first unlock seals it', async (_, stored) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, JSON.stringify(value));
    const store = freshStore();

    expect(storedText()).not.toContain(SECRET);
    expect(storedText()).not.toContain(ACCESS_KEY);
    expect(store.s3Config).toMatchObject({ accessKeyId: '', secretAccessKey: '', bucket: 'notes', enabled: true });
    expect(JSON.parse(localStorage.getItem(CONFIG)!)).toMatchObject({ region: 'cn-hangzhou', bucket: 'notes' });

    const key = randomKey();
    expect(await store.unlockS3Credentials(key, VAULT)).toBe(true);
    expect(store.s3Config).toMatchObject({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET });
    expect(localStorage.getItem(CREDENTIALS)).not.toBeNull();
    expect(storedText()).not.toContain(SECRET);

    const restarted = freshStore();
    expect(await restarted.unlockS3Credentials(key, VAULT)).toBe(true);
    expect(restarted.s3Config.secretAccessKey).toBe(SECRET);
  });

  it('a sealed record wins over plaintext found beside it', async () => {
    const key = randomKey();
    const store = freshStore();
    await store.unlockS3Credentials(key, VAULT);
    await store.setS3Config({ accessKeyId: ACCESS_KEY, secretAccessKey: SECRET });
    await settled(store);
    localStorage.setItem(LEGACY_CONFIG, JSON.stringify({ ...legacyProfile, secretAccessKey: 'stale' }));
    localStorage.removeItem(CONFIG);

    const restarted = freshStore();
    expect(storedText()).not.toContain('stale');
    expect(await restarted.unlockS3Credentials(key, VAULT)).toBe(true);
    expect(restarted.s3Config.secretAccessKey).toBe(SECRET);
  });

  it('unreadable or foreign values in the stored profile fall back to the defaults', () => {
    localStorage.setItem(CONFIG, JSON.stringify({ endpoint: 42, enabled: 'yes', bucket: 'notes', extra: 1, provider: 'minio', maxObjectMiB: 0.5 }));
    expect(freshStore().s3Config).toEqual({
      endpoint: '',
      region: '',
      accessKeyId: '',
      secretAccessKey: '',
      bucket: 'notes',
      uploadPath: '',
      publicUrl: '',
      enabled: false,
      syncEnabled: false,
      provider: '',
      maxObjectMiB: 512,
    });
  });
});

describe('profile operations', () => {
  it('merges or replaces, copies, and takes overrides in snapshots without touching the profile', async () => {
    const store = freshStore();
    await store.setS3Config({ bucket: 'notes', region: 'cn-beijing' });
    await store.setS3Config({ region: 'cn-hangzhou' });
    expect(store.s3Config).toMatchObject({ bucket: 'notes', region: 'cn-hangzhou' });
    await store.setS3Config({ endpoint: 'https://x.example' }, { replace: true });
    expect(store.s3Config).toMatchObject({ bucket: '', region: '', endpoint: 'https://x.example' });

    const snapshot = store.getS3ConfigSnapshot({ bucket: 'override' });
    expect(snapshot.bucket).toBe('override');
    snapshot.endpoint = 'changed';
    expect(store.s3Config).toMatchObject({ endpoint: 'https://x.example', bucket: '' });
  });

  it.each([['endpoint'], ['accessKeyId'], ['secretAccessKey'], ['bucket']])(
    'testS3Connection refuses a profile without %s before any request',
    async (field) => {
      const store = freshStore();
      const complete = { endpoint: 'http://127.0.0.1:9', accessKeyId: 'a', secretAccessKey: 's', bucket: 'b' };
      await expect(store.testS3Connection({ ...complete, [field]: '' })).rejects.toThrow(
        'Missing required S3 configuration',
      );
    },
  );

  it('without a desktop host, discovery and the folder dialog say so', async () => {
    const store = freshStore();
    await expect(store.discoverS3Buckets('aws')).rejects.toThrow('native host unavailable');
    await expect(store.selectFolderForRestore()).rejects.toThrow('native host unavailable');
  });
});

describe.skipIf(bridgeMissing)('S3 commands through the desktop host', () => {
  let host: BridgeProcess;
  let s3: S3Server;
  const WRONG_SECRET = 'wrong-secret/Zz9+Yy8';

  beforeAll(async () => {
    s3 = await startS3Server(['zarel-web', 'archive-web']);
    host = await startBridge();
    host.install();
  }, 30_000);

  afterAll(async () => {
    await host?.stop();
    await s3?.stop();
  });

  function profile(overrides: Record<string, string> = {}) {
    return {
      endpoint: s3.endpoint,
      region: 'us-east-1',
      accessKeyId: ACCESS_KEY_ID,
      secretAccessKey: SECRET_ACCESS_KEY,
      bucket: 'zarel-web',
      ...overrides,
    };
  }

  it('tests the connection to a bucket the key pair may reach', async () => {
    const store = freshStore();
    await store.setS3Config(profile());
    expect(await store.testS3Connection()).toBe(true);
    expect(await store.testS3Connection({ bucket: 'archive-web' })).toBe(true);
    expect(console.log).toHaveBeenCalledWith('[SettingsStore] Testing S3 connection via native host');
  });

  it('a wrong secret gives a diagnosis naming the suspect fields, and the secret appears nowhere', async () => {
    const store = freshStore();
    const error = await store.testS3Connection(profile({ secretAccessKey: WRONG_SECRET })).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(S3DiagnosticError);
    const diagnosis = error as S3DiagnosticError;
    expect(diagnosis.name).toBe('S3DiagnosticError');
    expect(diagnosis.message).toMatch(/^连接测试失败/);
    expect(diagnosis.hint).toBeTruthy();
    expect(diagnosis.suspectFields).toContain('secretAccessKey');
    expect(console.error).toHaveBeenCalledWith('[SettingsStore] Native S3 test failed');

    const texts = [diagnosis.message, diagnosis.detail, diagnosis.hint, loggedText(), host.stderr()].join('\n');
    expect(texts).not.toContain(WRONG_SECRET);
    expect(texts).not.toContain(SECRET_ACCESS_KEY);
  });

  it('discovers the buckets the key pair can list, with the endpoint to reach them', async () => {
    const store = freshStore();
    await store.setS3Config(profile({ bucket: '' }));
    const buckets = await store.discoverS3Buckets('custom');
    expect(buckets.map((bucket) => bucket.name).sort()).toEqual(['archive-web', 'zarel-web']);
    for (const bucket of buckets) expect(bucket.endpoint).toBe(s3.endpoint);
  });

  it('a failed discovery is an S3DiagnosticError', async () => {
    const store = freshStore();
    const error = await store
      .discoverS3Buckets('custom', profile({ secretAccessKey: WRONG_SECRET }))
      .catch((e: unknown) => e);
    expect(error).toBeInstanceOf(S3DiagnosticError);
    expect((error as S3DiagnosticError).message).toMatch(/^发现 Bucket失败/);
    expect((error as S3DiagnosticError).suspectFields).toContain('secretAccessKey');
    expect(loggedText() + host.stderr()).not.toContain(WRONG_SECRET);

    const blank = await store.discoverS3Buckets('aws', profile({ accessKeyId: ' ' })).catch((e: unknown) => e);
    expect(blank).toMatchObject({
      message: '发现 Bucket 失败：Access Key 不能为空。',
      suspectFields: ['accessKeyId', 'secretAccessKey'],
    });
  });

  it('the vault store opens the pair at creation and every unlock, and closes it with the vault', async () => {
    const password = 'storage settings test';
    setActivePinia(createPinia());
    const vault = useVaultStore();
    const settings = useSettingsStore();
    await vault.setVaultRoot(await mkdtemp(join(host.dataHome, 'vault-')));
    // Typed before the vault exists, as on a new machine.
    await settings.setS3Config(profile());
    await vault.createVault(password);
    await settled(settings);
    expect(settings.s3Config.secretAccessKey).toBe(SECRET_ACCESS_KEY);
    expect(localStorage.getItem(`${SHARED_CREDENTIALS}:${vault.vaultConfig!.vaultId}`)).not.toBeNull();
    expect(storedText()).not.toContain(SECRET_ACCESS_KEY);

    await vault.lock();
    expect(settings.s3Config).toMatchObject({ accessKeyId: '', secretAccessKey: '', bucket: 'zarel-web' });
    expect(await vault.unlockVault('wrong')).toBe(false);
    expect(settings.s3Config.secretAccessKey).toBe('');
    expect(await vault.unlockVault(password)).toBe(true);
    expect(settings.s3Config).toMatchObject({ accessKeyId: ACCESS_KEY_ID, secretAccessKey: SECRET_ACCESS_KEY });
    expect(await settings.testS3Connection()).toBe(true);

    await vault.setVaultRoot(null);
    expect(settings.s3Config.secretAccessKey).toBe('');
  }, 60_000);
});
