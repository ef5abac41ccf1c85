import { browserAdapter } from './browserAdapter';
import { nativeAdapter } from './nativeAdapter';
import { getNativeHost } from './nativeHost';
import type { RuntimeAdapter, RuntimeArea } from './runtimeAdapter';
import { runtime } from './runtimeDescriptor';

function currentAdapter(): RuntimeAdapter {
  return getNativeHost() ? nativeAdapter : browserAdapter;
}

type Operation = (...args: unknown[]) => Promise<unknown>;

/** Each operation picks its adapter when called, never once for all. */
function forward<A extends RuntimeArea>(area: A): RuntimeAdapter[A] {
  const names = Object.keys(browserAdapter[area]);
  const operations = names.map((name) => {
    const operation: Operation = (...args) =>
      (currentAdapter()[area] as unknown as Record<string, Operation>)[name]!(...args);
    return [name, operation] as const;
  });
  return Object.fromEntries(operations) as unknown as RuntimeAdapter[A];
}

export const runtimeBridge = {
  runtime,
  debug: forward('debug'),
  window: forward('window'),
  commands: forward('commands'),
  telemetry: forward('telemetry'),
  updates: forward('updates'),
  clipboard: forward('clipboard'),
  storage: forward('storage'),
  content: forward('content'),
  dialog: forward('dialog'),
  vault: forward('vault'),
  s3: forward('s3'),
  events: forward('events'),
};

export type RuntimeBridge = typeof runtimeBridge;
