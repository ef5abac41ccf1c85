import type sodiumWrappers from 'libsodium-wrappers-sumo';
import { lazyModule } from '../../runtime/lazyModule';

export type Sodium = typeof sodiumWrappers;

// Half a megabyte of WebAssembly and glue: the first screen loads without it.
const library = lazyModule(() => import('libsodium-wrappers-sumo'));

/** The compiled module under the wrappers: its heap and allocator. */
interface SodiumHeap {
  HEAPU8: Uint8Array;
  _malloc(size: number): number;
  _free(address: number): void;
}

export const LOAD_FAILED = 'Libsodium failed to load';

/**
 * The wrappers copy every key, password and plaintext into the module's heap
 * and free those buffers without clearing them, so key bytes would linger in
 * the heap after each call. Clearing each block as it is freed closes that.
 * The module reads HEAPU8 afresh each time because growth replaces it.
 */
export function clearHeapOnFree(heap: SodiumHeap): void {
  const sizes = new Map<number, number>();
  const malloc = heap._malloc.bind(heap);
  const free = heap._free.bind(heap);
  heap._malloc = (size: number) => {
    const address = malloc(size);
    if (address !== 0) sizes.set(address, size);
    return address;
  };
  heap._free = (address: number) => {
    const size = sizes.get(address);
    if (size !== undefined) {
      heap.HEAPU8.fill(0, address, address + size);
      sizes.delete(address);
    }
    free(address);
  };
}

let loading: Promise<Sodium> | undefined;

/** libsodium, loaded once per thread when first asked for; fails with the fixed message when it cannot load. */
export function loadSodium(): Promise<Sodium> {
  loading ??= library.load().then(
    async ({ default: sodium }) => {
      try {
        await sodium.ready;
      } catch {
        throw new Error(LOAD_FAILED);
      }
      clearHeapOnFree((sodium as unknown as { libsodium: SodiumHeap }).libsodium);
      return sodium;
    },
    () => {
      throw new Error(LOAD_FAILED);
    },
  );
  return loading;
}

/** Loads libsodium while the page is idle, so that the first unlock does not wait for it. */
export function preloadSodium(): void {
  library.preload();
}

/** The module heap, for tests that look for stray key bytes. */
export function sodiumHeap(sodium: Sodium): Uint8Array {
  return (sodium as unknown as { libsodium: SodiumHeap }).libsodium.HEAPU8;
}
