// An operation's hold on the unlocked vault. Each operation works with its own
// copy of the master key, taken when it was asked for; ending the sessions (at
// lock, or when the master key is another one) zeroes every copy still held
// and makes every later step of those operations fail before it reaches the
// disk. One epoch of sessions is one master key.
import { dropKey } from '../crypto/cryptoService';

export const VAULT_LOCKED = 'Vault is locked';

export interface Session {
  readonly masterKey: Uint8Array;
  readonly epoch: number;
}

function isZeroed(key: Uint8Array): boolean {
  return key.every((byte) => byte === 0);
}

function sameKey(a: Uint8Array, b: Uint8Array): boolean {
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

/** `onEnd` runs whenever the sessions end, so what belongs to them (cached keys, a loaded manifest) goes too. */
export function createSessionGuard(masterKey: () => Uint8Array | null, onEnd: () => void = () => {}) {
  let epoch = 0;
  let epochKey: Uint8Array | null = null;
  const liveKeys = new Set<Uint8Array>();

  /** Copies the master key now; a missing or already zeroed key means locked. */
  function open(message = VAULT_LOCKED): Session {
    const key = masterKey();
    if (!key || isZeroed(key)) throw new Error(message);
    if (epochKey && !sameKey(epochKey, key)) endAll();
    epochKey ??= key.slice();
    const copy = key.slice();
    liveKeys.add(copy);
    return { masterKey: copy, epoch };
  }

  /** A session of the same epoch with a key copy of its own, for work that outlives its asker. */
  function fork(session: Session): Session {
    const copy = session.masterKey.slice();
    if (session.epoch === epoch) liveKeys.add(copy);
    else dropKey(copy);
    return { masterKey: copy, epoch: session.epoch };
  }

  function close(session: Session): void {
    liveKeys.delete(session.masterKey);
    dropKey(session.masterKey);
  }

  /** Runs `use` in a session of its own, closed (its key zeroed) however `use` ends. */
  async function run<T>(use: (session: Session) => Promise<T>, message = VAULT_LOCKED): Promise<T> {
    const session = open(message);
    try {
      return await use(session);
    } finally {
      close(session);
    }
  }

  /** Called right before anything reaches the disk or the shared state. */
  function ensureCurrent(session: Session): void {
    if (session.epoch !== epoch) throw new Error(VAULT_LOCKED);
  }

  function isCurrent(session: Session): boolean {
    return session.epoch === epoch;
  }

  /** Ends every session: their key copies are zeroed now, even those of work that never finishes. */
  function endAll(): void {
    epoch += 1;
    dropKey(epochKey);
    epochKey = null;
    for (const key of liveKeys) dropKey(key);
    liveKeys.clear();
    onEnd();
  }

  return { open, fork, close, run, ensureCurrent, isCurrent, endAll };
}

export type SessionGuard = ReturnType<typeof createSessionGuard>;
