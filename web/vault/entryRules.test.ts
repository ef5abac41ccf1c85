import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAutoLockTimer } from './autoLock';
import { validateNewVault, type NewVaultForm } from './newVaultForm';
import { recoveryKeyFileText } from './recoveryKeyFile';
import { classifyVaultError } from './vaultErrors';
import { vaultDisplayName } from './vaultName';

describe('new vault form', () => {
  const good: NewVaultForm = { hasDirectory: true, existingVault: false, password: 'pw', confirmation: 'pw', consent: true };
  it.each([
    [{ ...good, hasDirectory: false, password: '' }, 'errorSelectDir'],
    [{ ...good, existingVault: true, password: '' }, 'errorExistingVault'],
    [{ ...good, password: '', confirmation: '', consent: false }, 'errorEmpty'],
    [{ ...good, confirmation: 'other', consent: false }, 'errorMismatch'],
    [{ ...good, consent: false }, 'errorTermsRequired'],
    [{ ...good, password: 'a', confirmation: 'a' }, null],
  ] as const)('%j → %s', (form, problem) => {
    expect(validateNewVault(form)).toBe(problem);
  });
});

describe('vault display name', () => {
  it.each([
    ['/home/me/Vaults/Work', 'Work'],
    ['/home/me/Vaults/Work///', 'Work'],
    ['C:\\Users\\me\\My Vault\\', 'My Vault'],
    ['/', 'Vault'],
    [null, 'Vault'],
  ])('%s → %s', (root, name) => {
    expect(vaultDisplayName(root)).toBe(name);
  });
});

describe('vault error classification', () => {
  it.each([
    ['ciphertext cannot be decrypted using that key', 'decrypt_failed'],
    ['Unsupported manifest version: 7', 'unsupported_manifest_version'],
    ['Unsupported vault config version: 2', 'unsupported_vault_config_version'],
    ['Permission denied (os error 13)', 'permission_denied'],
    ['Document not found in manifest', 'not_found'],
    ['something else', 'fallback_code'],
  ])('%s → %s', (message, code) => {
    expect(classifyVaultError(new Error(message), 'fallback_code')).toBe(code);
  });
});

it('writes the recovery key file in five lines', () => {
  expect(recoveryKeyFileText('VAULT-ABCD-0123-4567-89EF').split('\n')).toEqual([
    'Zarel Recovery Key',
    '',
    'Key: VAULT-ABCD-0123-4567-89EF',
    '',
    'Warning: Keep this file safe and offline. Anyone with this key can access your vault.',
  ]);
});

describe('auto-lock timer', () => {
  afterEach(() => vi.useRealTimers());

  function setup(duration: number, busy = { value: false }) {
    vi.useFakeTimers();
    let idle: () => void = () => {};
    const state = { unlocked: true, locks: 0 };
    const timer = createAutoLockTimer({
      duration: () => duration,
      isUnlocked: () => state.unlocked,
      isBusy: () => busy.value,
      whenIdle: () => new Promise<void>((resolve) => (idle = resolve)),
      onExpire: () => (state.locks += 1),
    });
    return { timer, state, finishOperation: () => { busy.value = false; idle(); } };
  }

  it('locks after the chosen quiet period and restarts on activity', async () => {
    const { timer, state } = setup(30);
    timer.reset();
    await vi.advanceTimersByTimeAsync(29_000);
    timer.reset();
    await vi.advanceTimersByTimeAsync(29_000);
    expect(state.locks).toBe(0);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(state.locks).toBe(1);
  });

  it('never fires when off or locked', async () => {
    const off = setup(0);
    off.timer.reset();
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(off.state.locks).toBe(0);

    const locked = setup(30);
    locked.state.unlocked = false;
    locked.timer.reset();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(locked.state.locks).toBe(0);
  });

  it('waits for a running critical operation to end before locking', async () => {
    const busy = { value: true };
    const { timer, state, finishOperation } = setup(30, busy);
    timer.reset();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(state.locks).toBe(0);
    finishOperation();
    await vi.advanceTimersByTimeAsync(0);
    expect(state.locks).toBe(1);
  });
});
