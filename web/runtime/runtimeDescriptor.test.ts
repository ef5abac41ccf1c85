// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import type { NativeHostObject } from './nativeHost';
import { requestsNativePreview, runtime } from './runtimeDescriptor';

// The descriptor only reads the injected object's fields; the channel is never reached.
function injectHost(platform: string): void {
  const native: NativeHostObject = { platform, hostMajorVersion: '2', ready: new Promise(() => {}) };
  globalThis.__ZAREL_NATIVE__ = native;
}

function openPage(search: string): void {
  window.history.replaceState(null, '', `/${search}#/`);
}

afterEach(() => {
  delete globalThis.__ZAREL_NATIVE__;
  openPage('');
});

describe('previewNative query rule', () => {
  it.each([
    ['', false],
    ['?other=1', false],
    ['?previewNative', true],
    ['?previewNative=', true],
    ['?previewNative=1', true],
    ['?previewNative=false', false],
    ['?previewNative=FALSE', true],
    ['?x=1&previewNative=true', true],
  ])('search %j gives %s', (search, expected) => {
    expect(requestsNativePreview(search)).toBe(expected);
  });
});

describe('runtime descriptor', () => {
  it('describes a plain browser, honouring previewNative in the page address', () => {
    expect(readRuntime()).toEqual({
      kind: 'browser',
      isDesktop: false,
      hasNativeHost: false,
      platform: 'browser',
      versions: {},
    });
    openPage('?previewNative');
    expect(runtime.hasNativeHost).toBe(true);
    expect(runtime.kind).toBe('browser');
    openPage('?previewNative=false');
    expect(runtime.hasNativeHost).toBe(false);
  });

  it('follows the injected host object as it comes and goes', () => {
    openPage('?previewNative=false');
    injectHost('linux');
    expect(readRuntime()).toEqual({
      kind: 'desktop',
      isDesktop: true,
      hasNativeHost: true,
      platform: 'linux',
      versions: { host: '2' },
    });
    delete globalThis.__ZAREL_NATIVE__;
    expect(runtime.kind).toBe('browser');
    expect(runtime.hasNativeHost).toBe(false);
  });

  it('names the desktop kind as platform when the host reports none', () => {
    injectHost('');
    expect(runtime.platform).toBe('desktop');
  });
});

function readRuntime() {
  const { kind, isDesktop, hasNativeHost, platform, versions } = runtime;
  return { kind, isDesktop, hasNativeHost, platform, versions };
}
