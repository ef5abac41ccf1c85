import { afterEach, describe, expect, it, vi } from 'vitest';
import type { HostChannel, NativeHostObject } from './nativeHost';
import { runtimeBridge } from './runtimeBridge';

// Stand-ins for what the zarel-bridge process cannot show on demand: replies in a chosen order
// and a host whose channel never comes up.

function install(ready: Promise<HostChannel>): void {
  const native: NativeHostObject = { platform: 'linux', hostMajorVersion: '2', ready };
  globalThis.__ZAREL_NATIVE__ = native;
}

afterEach(() => {
  delete globalThis.__ZAREL_NATIVE__;
});

describe('native command calls', () => {
  it('matches replies to requests by id, whatever their order', async () => {
    const sent: { requestId: string; command: string; args: object }[] = [];
    let reply: (requestId: string, ok: boolean, payload: unknown) => void = () => {};
    const channel: HostChannel = {
      invoke: (requestId, command, args) => void sent.push({ requestId, command, args }),
      replied: { connect: (callback) => void (reply = callback), disconnect: () => {} },
      hostEvent: { connect: () => {}, disconnect: () => {} },
    };
    install(Promise.resolve(channel));

    const root = runtimeBridge.vault.getRoot();
    const text = runtimeBridge.vault.readText('notes/a.md');
    const missing = runtimeBridge.vault.readText('../a.md');
    await vi.waitFor(() => expect(sent).toHaveLength(3));

    expect(sent.map(({ command, args }) => [command, args])).toEqual([
      ['vault_get_root', {}],
      ['vault_read_text', { relativePath: 'notes/a.md' }],
      ['vault_read_text', { relativePath: '../a.md' }],
    ]);
    expect(new Set(sent.map((request) => request.requestId)).size).toBe(3);

    reply(sent[2]!.requestId, false, 'Invalid path');
    reply(sent[1]!.requestId, true, '# A');
    reply(sent[0]!.requestId, true, '/home/me/vault');
    await expect(root).resolves.toBe('/home/me/vault');
    await expect(text).resolves.toBe('# A');
    await expect(missing).rejects.toThrow(new Error('Invalid path'));
  });
});

describe('native event subscriptions', () => {
  it('warn and register nothing when the channel cannot be reached', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    install(Promise.reject(new Error('web channel failed')));
    const callback = vi.fn();

    await runtimeBridge.events.onLockVault(callback);
    await runtimeBridge.events.offLockVault();

    expect(warn).toHaveBeenCalledOnce();
    expect(String(warn.mock.calls[0]![0])).toContain('"lock-vault"');
    expect(callback).not.toHaveBeenCalled();
  });
});

describe('before quitting', () => {
  it('answers the host once the save settled, also when it failed', async () => {
    const sent: string[] = [];
    let emitEvent: (name: string, payload: unknown) => void = () => {};
    let reply: (requestId: string, ok: boolean, payload: unknown) => void = () => {};
    const channel: HostChannel = {
      invoke: (requestId, command) => {
        sent.push(command);
        reply(requestId, true, null);
      },
      replied: { connect: (callback) => void (reply = callback), disconnect: () => {} },
      hostEvent: { connect: (callback) => void (emitEvent = callback), disconnect: () => {} },
    };
    install(Promise.resolve(channel));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let finishSave: () => void = () => {};
    const saves = [
      () => new Promise<void>((done) => (finishSave = done)),
      () => Promise.reject(new Error('disk full')),
    ];
    let attempt = 0;
    await runtimeBridge.events.onBeforeQuit(() => saves[attempt++]!());

    emitEvent('before-quit', null);
    await vi.waitFor(() => expect(attempt).toBe(1));
    expect(sent).toEqual([]);
    finishSave();
    await vi.waitFor(() => expect(sent).toEqual(['ready_to_quit']));

    emitEvent('before-quit', null);
    await vi.waitFor(() => expect(sent).toEqual(['ready_to_quit', 'ready_to_quit']));
    await runtimeBridge.events.offBeforeQuit();
  });
});
