// Runs Argon2id away from the page's thread, one request at a time.
import { argon2id, type Argon2Request } from './argon2';
import { loadSodium } from './sodium';

self.onmessage = async (event: MessageEvent<Argon2Request>) => {
  try {
    const key = argon2id(await loadSodium(), event.data);
    self.postMessage({ key }, { transfer: [key.buffer] });
  } catch (error) {
    event.data.password.fill(0);
    self.postMessage({ error: error instanceof Error ? error.message : 'Key derivation failed' });
  }
};
