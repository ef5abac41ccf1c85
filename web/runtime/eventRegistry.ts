import type { Unsubscribe } from './nativeHost';

export type Listen = (name: string, handler: (payload: unknown) => void) => Promise<Unsubscribe>;

/**
 * Keeps the unsubscribe handles of host event subscriptions by event name.
 * Ending an event ends every subscription made for it, so callers need not track handles.
 */
export function createEventRegistry(listen: Listen) {
  const handles = new Map<string, Unsubscribe[]>();

  return {
    /** Resolves once subscribed; a failure is only warned about. */
    async on(name: string, handler: (payload: unknown) => void): Promise<void> {
      try {
        const unsubscribe = await listen(name, handler);
        handles.set(name, [...(handles.get(name) ?? []), unsubscribe]);
      } catch (error) {
        console.warn(`Failed to subscribe to host event "${name}"`, error);
      }
    },

    off(name: string): void {
      const registered = handles.get(name) ?? [];
      handles.delete(name);
      for (const unsubscribe of registered) unsubscribe();
    },
  };
}
