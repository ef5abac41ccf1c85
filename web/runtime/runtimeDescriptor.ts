import { getNativeHost } from './nativeHost';

/** The word naming the desktop host, also its platform when the host reports none. */
export const DESKTOP_KIND = 'desktop';
export const BROWSER_KIND = 'browser';

export interface RuntimeDescriptor {
  readonly kind: string;
  readonly isDesktop: boolean;
  readonly hasNativeHost: boolean;
  readonly platform: string;
  readonly versions: Readonly<Record<string, string>>;
}

/** Preview mode shows the desktop layout in a plain browser: `?previewNative` with any value but "false". */
export function requestsNativePreview(search: string): boolean {
  const value = new URLSearchParams(search).get('previewNative');
  return value !== null && value !== 'false';
}

function pageSearch(): string {
  return typeof window === 'undefined' ? '' : window.location.search;
}

/** Every property is read at the time of asking, like the adapter choice. */
export const runtime: RuntimeDescriptor = {
  get kind() {
    return getNativeHost() ? DESKTOP_KIND : BROWSER_KIND;
  },
  get isDesktop() {
    return getNativeHost() !== undefined;
  },
  get hasNativeHost() {
    return getNativeHost() !== undefined || requestsNativePreview(pageSearch());
  },
  get platform() {
    const native = getNativeHost();
    if (!native) return BROWSER_KIND;
    return native.platform || DESKTOP_KIND;
  },
  get versions(): Readonly<Record<string, string>> {
    const native = getNativeHost();
    return native ? { host: native.hostMajorVersion } : {};
  },
};
