/** A QWebChannel-style signal: callbacks are attached and detached by identity. */
export interface HostSignal<Args extends unknown[]> {
  connect(callback: (...args: Args) => void): void;
  disconnect(callback: (...args: Args) => void): void;
}

/**
 * The object the desktop host publishes over its web channel. Arguments, results and event
 * payloads are JSON values, which the channel encodes once on its way.
 */
export interface HostChannel {
  invoke(requestId: string, command: string, args: object): void;
  /** payload: the result when ok, otherwise the error text. */
  replied: HostSignal<[requestId: string, ok: boolean, payload: unknown]>;
  hostEvent: HostSignal<[name: string, payload: unknown]>;
}

/** Injected by the desktop host before any page script runs. */
export interface NativeHostObject {
  readonly platform: string;
  /** The system's version and processor architecture, as the host reads them; absent where it does not. */
  readonly osVersion?: string;
  readonly arch?: string;
  readonly hostMajorVersion: string;
  readonly ready: Promise<HostChannel>;
  /**
   * Where the host serves vault files to this page as bytes (see readVaultFileBytes); absent
   * where it serves none, as in the zarel-bridge test harness.
   */
  readonly vaultFilesUrl?: string;
}

declare global {
  var __ZAREL_NATIVE__: NativeHostObject | undefined;
}

/** Looked up on every call: the page must never act on a stale answer. */
export function getNativeHost(): NativeHostObject | undefined {
  return globalThis.__ZAREL_NATIVE__;
}

function requireNativeHost(): NativeHostObject {
  const native = getNativeHost();
  if (!native) throw new Error('The desktop host is not available');
  return native;
}

interface PendingReply {
  resolve(value: unknown): void;
  reject(error: Error): void;
}

// One reply listener per channel; replies may come back in any order.
const pendingByChannel = new WeakMap<HostChannel, Map<string, PendingReply>>();
let requestSequence = 0;

function pendingRepliesOf(channel: HostChannel): Map<string, PendingReply> {
  let pending = pendingByChannel.get(channel);
  if (!pending) {
    const replies = new Map<string, PendingReply>();
    channel.replied.connect((requestId, ok, payload) => {
      const entry = replies.get(requestId);
      if (!entry) return;
      replies.delete(requestId);
      if (ok) {
        entry.resolve(payload);
      } else {
        // The host's error text is passed on unchanged.
        entry.reject(new Error(String(payload)));
      }
    });
    pendingByChannel.set(channel, replies);
    pending = replies;
  }
  return pending;
}

/** Sends one command to the host; resolves with its result, rejects with its error text. */
export async function invokeHost<T>(command: string, args: object = {}): Promise<T> {
  const channel = await requireNativeHost().ready;
  const replies = pendingRepliesOf(channel);
  const requestId = `r${Date.now().toString(36)}-${++requestSequence}`;
  return new Promise<T>((resolve, reject) => {
    replies.set(requestId, { resolve: resolve as (value: unknown) => void, reject });
    try {
      channel.invoke(requestId, command, args);
    } catch (error) {
      replies.delete(requestId);
      reject(error);
    }
  });
}

export type Unsubscribe = () => void;

/** Subscribes to one host event; resolves with the function that ends the subscription. */
export async function listenHostEvent(name: string, handler: (payload: unknown) => void): Promise<Unsubscribe> {
  const channel = await requireNativeHost().ready;
  const listener = (eventName: string, payload: unknown) => {
    if (eventName === name) handler(payload);
  };
  channel.hostEvent.connect(listener);
  return () => channel.hostEvent.disconnect(listener);
}

/** The content type of the host's answer when a vault file cannot be read; its body is the error text. */
export const VAULT_READ_ERROR_TYPE = 'application/x-zarel-error';

/**
 * Reads a vault file as bytes from where the host serves them: `url` with the vault-relative path
 * as its `path` parameter. The path rules and error texts are those of vault_read_binary_base64.
 * (The web view of Qt 6.4 lets only XMLHttpRequest, not fetch, load from an app's own scheme.)
 */
export function readVaultFileBytes(url: string, relativePath: string): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('GET', `${url}?path=${encodeURIComponent(relativePath)}`);
    request.responseType = 'arraybuffer';
    request.onload = () => {
      const body = request.response as ArrayBuffer;
      if (request.getResponseHeader('content-type') === VAULT_READ_ERROR_TYPE) {
        reject(new Error(new TextDecoder().decode(body)));
      } else {
        resolve(new Uint8Array(body));
      }
    };
    request.onerror = () => reject(new Error(`The host did not serve ${relativePath}`));
    request.send();
  });
}
