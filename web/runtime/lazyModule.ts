// Heavy libraries load when first used, not with the page: the first screen
// needs none of them. Wrap the dynamic import once, at module level:
//
//   const katex = lazyModule(() => import('katex'));
//   ...
//   const { default: engine } = await katex.load();
//
// The bundler then puts the library in a chunk of its own. A failed load is
// tried again on the next call; `preload` warms the cache once the page is idle.

export interface LazyModule<T> {
  load(): Promise<T>;
  /** Starts loading when the page has nothing else to do; errors wait for the next load(). */
  preload(): void;
  /** The module once loaded, else undefined. */
  readonly loaded: T | undefined;
}

export function lazyModule<T>(importer: () => Promise<T>): LazyModule<T> {
  let loading: Promise<T> | undefined;
  let loaded: T | undefined;
  const load = (): Promise<T> => {
    loading ??= importer().then(
      (module) => (loaded = module),
      (error: unknown) => {
        loading = undefined;
        throw error;
      },
    );
    return loading;
  };
  return {
    load,
    preload() {
      const start = () => void load().catch(() => {});
      if (typeof requestIdleCallback === 'function') requestIdleCallback(start);
      else setTimeout(start, 0);
    },
    get loaded() {
      return loaded;
    },
  };
}
