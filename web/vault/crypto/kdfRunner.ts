import { argon2id, type Argon2Request } from './argon2';
import { loadSodium } from './sodium';

/** Runs one Argon2id derivation; the request's password bytes are consumed. */
export type KdfRunner = (request: Argon2Request) => Promise<Uint8Array>;

type WorkerReply = { key: Uint8Array } | { error: string };

/** Where the platform has no workers (Node), derive on the calling thread. */
export const sameThreadKdf: KdfRunner = async (request) => argon2id(await loadSodium(), request);

/**
 * Argon2id with the interactive limits takes long enough to freeze input, so
 * the page runs it in a worker. The password bytes are transferred, not
 * copied, and the key comes back the same way.
 */
export const workerKdf: KdfRunner = (request) =>
  new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./kdf.worker.ts', import.meta.url), { type: 'module' });
    worker.onmessage = (event: MessageEvent<WorkerReply>) => {
      worker.terminate();
      if ('key' in event.data) resolve(event.data.key);
      else reject(new Error(event.data.error));
    };
    worker.onerror = (event) => {
      worker.terminate();
      event.preventDefault();
      reject(new Error('Key derivation worker failed'));
    };
    worker.postMessage(request, [request.password.buffer]);
  });

export function defaultKdfRunner(): KdfRunner {
  return typeof Worker === 'function' ? workerKdf : sameThreadKdf;
}
