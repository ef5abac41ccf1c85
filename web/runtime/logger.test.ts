// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createLogger, formatLogDetail } from './logger';
import { runtimeBridge } from './runtimeBridge';

function silenceConsole() {
  return {
    log: vi.spyOn(console, 'log').mockImplementation(() => {}),
    warn: vi.spyOn(console, 'warn').mockImplementation(() => {}),
    error: vi.spyOn(console, 'error').mockImplementation(() => {}),
  };
}

// In preview mode hasNativeHost is true while calls still reach the browser adapter.
function withNativeHostFlag(on: boolean) {
  window.history.replaceState(null, '', on ? '/?previewNative#/' : '/#/');
  return vi.spyOn(runtimeBridge.debug, 'log');
}

afterEach(() => window.history.replaceState(null, '', '/'));

describe('formatLogDetail', () => {
  const stackless = new Error('no stack here');
  stackless.stack = undefined;
  const cyclic: Record<string, unknown> = {};
  cyclic.self = cyclic;

  it.each<[string, unknown, string]>([
    ['a string as it is', 'plain "text"', 'plain "text"'],
    ['a number as JSON', 42, '42'],
    ['an object as JSON', { a: [1, null] }, '{"a":[1,null]}'],
    ['null as JSON', null, 'null'],
    ['undefined in plain form', undefined, 'undefined'],
    ['a cycle in plain form', cyclic, '[object Object]'],
    ['a BigInt in plain form', 12n, '12'],
    ['an error without stack by its message', stackless, 'no stack here'],
  ])('%s', (_case, detail, expected) => {
    expect(formatLogDetail(detail)).toBe(expected);
  });
});

describe('createLogger', () => {
  it('writes info to the console and mirrors it to the host with the error stack', () => {
    const consoleSpies = silenceConsole();
    const hostLog = withNativeHostFlag(true);
    const failure = new Error('bad password');

    createLogger('VaultStore').info('Unlock failed', failure, { attempt: 2 });

    expect(consoleSpies.log).toHaveBeenCalledWith('[VaultStore] Unlock failed', failure, { attempt: 2 });
    expect(hostLog).toHaveBeenCalledOnce();
    expect(hostLog).toHaveBeenCalledWith(`[VaultStore] Unlock failed ${failure.stack} {"attempt":2}`);
    expect(failure.stack).toContain('bad password');
  });

  it('keeps warnings and errors on the console only', () => {
    const consoleSpies = silenceConsole();
    const hostLog = withNativeHostFlag(true);
    const logger = createLogger('SyncStore');

    logger.warn('Flush deferred', 'quiet period');
    logger.error('Flush failed', new Error('offline'));

    expect(consoleSpies.warn).toHaveBeenCalledWith('[SyncStore] Flush deferred', 'quiet period');
    expect(consoleSpies.error).toHaveBeenCalledWith('[SyncStore] Flush failed', expect.any(Error));
    expect(hostLog).not.toHaveBeenCalled();
  });

  it('sends nothing without a native host', () => {
    silenceConsole();
    const hostLog = withNativeHostFlag(false);
    createLogger('App').info('Started');
    expect(hostLog).not.toHaveBeenCalled();
  });

  it('leaves no unhandled rejection when the host log fails', async () => {
    silenceConsole();
    withNativeHostFlag(true);
    // A plain function, not a spy: spies observe the promise and so would mark it handled.
    const hostLog = runtimeBridge.debug.log;
    runtimeBridge.debug.log = () => Promise.reject(new Error('bridge gone'));
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    try {
      createLogger('App').info('Started');
      await new Promise((resolve) => setTimeout(resolve, 20));
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off('unhandledRejection', unhandled);
      runtimeBridge.debug.log = hostLog;
    }
  });
});
