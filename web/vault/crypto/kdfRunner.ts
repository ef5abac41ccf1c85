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

/**
 * A worker left alone this long is ended: its WebAssembly heap grew to the
 * derivation's memory (tens of MiB) and would stay with the page otherwise.
 * Derivations that follow each other closely (a new vault's, a password
 * check after an unlock) still share one.
 */
export const KDF_WORKER_IDLE_MS = 2000;

let worker: Worker | undefined;
let idleTimer: ReturnType<typeof setTimeout> | undefined;
// The worker answers in the order it was asked.
const pending: Pending[] = [];

function endWorker(): void {
  clearTimeout(idleTimer);
  idleTimer = undefined;
  worker?.terminate();
  worker = undefined;
}

function kdfWorker(): Worker {
  clearTimeout(idleTimer);
  if (worker) return worker;
  const started = new Worker(new URL('./kdf.worker.ts', import.meta.url), { type: 'module' });
  started.onmessage = (event: MessageEvent<WorkerReply>) => {
    const next = pending.shift();
    if ('key' in event.data) next?.resolve(event.data.key);
    else next?.reject(new Error(event.data.error));
    if (pending.length === 0) idleTimer = setTimeout(endWorker, KDF_WORKER_IDLE_MS);
  };
  started.onerror = (event) => {
    event.preventDefault();
    endWorker();
    for (const waiting of pending.splice(0)) waiting.reject(new Error('Key derivation worker failed'));
  };
  worker = started;
  return started;
}

/**
 * Argon2id with the vault's limits takes long enough to freeze input, so the
 * page runs it in a worker (see KDF_WORKER_IDLE_MS for how long one lives).
 * The password bytes are transferred, not copied, and the key comes back the
 * same way.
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
