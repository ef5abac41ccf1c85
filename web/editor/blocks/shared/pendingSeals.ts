// Seals still waiting for their delay (a secret chip typed into a moment ago):
// whoever is about to save the document, switch it or lock the vault has them
// written first.
const pending = new Set<() => Promise<void>>();

/** Registers a pending seal's flush; gives the function that removes it. */
export function trackPendingSeal(flush: () => Promise<void>): () => void {
  pending.add(flush);
  return () => pending.delete(flush);
}

export async function flushPendingSeals(): Promise<void> {
  await Promise.all([...pending].map((flush) => flush().catch(() => undefined)));
}

/** The same saver, writing the pending seals into the document before each flush of it. */
export function flushingSealsFirst<T extends { flush(): Promise<boolean> }>(saver: T): T {
  const flush = saver.flush.bind(saver);
  return Object.assign(saver, {
    flush: async () => {
      await flushPendingSeals();
      return flush();
    },
  });
}
