import { argon2id, type Argon2Request } from './argon2';
import { loadSodium } from './sodium';

/** Runs one Argon2id derivation; the request's password bytes are consumed. */
export type KdfRunner = (request: Argon2Request) => Promise<Uint8Array>;

type WorkerReply = { key: Uint8Array } | { error: string };

interface Pending {
  resolve(key: Uint8Array): void;
  reject(error: Error): void;
}

/** Where the platform has no workers (Node), derive on the calling thread. */
export const sameThreadKdf: KdfRunner = async (request) => argon2id(await loadSodium(), request);

let worker: Worker | undefined;
// The worker answers in the order it was asked.
const pending: Pending[] = [];

function kdfWorker(): Worker {
  if (worker) return worker;
  const started = new Worker(new URL('./kdf.worker.ts', import.meta.url), { type: 'module' });
  started.onmessage = (event: MessageEvent<WorkerReply>) => {
    const next = pending.shift();
    if ('key' in event.data) next?.resolve(event.data.key);
    else next?.reject(new Error(event.data.error));
  };
  started.onerror = (event) => {
    event.preventDefault();
    started.terminate();
    worker = undefined;
    for (const waiting of pending.splice(0)) waiting.reject(new Error('Key derivation worker failed'));
  };
  worker = started;
  return started;
}

/**
 * Argon2id with the vault's limits takes long enough to freeze input, so the
 * page runs it in a worker. The worker is kept: a fresh one pays for loading
 * libsodium and runs its WebAssembly unoptimised, several times slower. The
 * password bytes are transferred, not copied, and the key comes back the same way.
 */
export const workerKdf: KdfRunner = (request) =>
  new Promise((resolve, reject) => {
    const target = kdfWorker();
    pending.push({ resolve, reject });
    target.postMessage(request, [request.password.buffer]);
  });

export function defaultKdfRunner(): KdfRunner {
  return typeof Worker === 'function' ? workerKdf : sameThreadKdf;
}
