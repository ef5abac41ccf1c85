/** A QWebChannel-style signal: callbacks are attached and detached by identity. */
export interface HostSignal<Args extends unknown[]> {
  connect(callback: (...args: Args) => void): void;
  disconnect(callback: (...args: Args) => void): void;
}

/** The object the desktop host publishes over its web channel. */
export interface HostChannel {
  invoke(requestId: string, command: string, argsJson: string): void;
  /** payload: the result's JSON text when ok, otherwise the error text. */
  replied: HostSignal<[requestId: string, ok: boolean, payload: string]>;
  hostEvent: HostSignal<[name: string, payloadJson: string]>;
}

/** Injected by the desktop host before any page script runs. */
export interface NativeHostObject {
  readonly platform: string;
  readonly hostMajorVersion: string;
  readonly ready: Promise<HostChannel>;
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
  command: string;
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
      if (!ok) {
        // The host's error text is passed on unchanged.
        entry.reject(new Error(payload));
        return;
      }
      try {
        entry.resolve(JSON.parse(payload));
      } catch {
        entry.reject(new Error(`Malformed reply to ${entry.command}`));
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
    replies.set(requestId, { command, resolve: resolve as (value: unknown) => void, reject });
    try {
      channel.invoke(requestId, command, JSON.stringify(args));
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
  const listener = (eventName: string, payloadJson: string) => {
    if (eventName === name) handler(JSON.parse(payloadJson));
  };
  channel.hostEvent.connect(listener);
  return () => channel.hostEvent.disconnect(listener);
}
