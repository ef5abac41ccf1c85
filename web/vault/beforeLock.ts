// Work that must finish while the keys are still there (an editor's pending
// save), run by the vault store before it locks.
import { createLogger } from '../runtime/logger';

export type BeforeLockHook = () => Promise<void>;

const logger = createLogger('BeforeLock');
const hooks = new Set<BeforeLockHook>();

/** Registers a hook and gives the function that removes it. */
export function onBeforeLock(hook: BeforeLockHook): () => void {
  hooks.add(hook);
  return () => hooks.delete(hook);
}

/** Runs every hook; a failing one is logged and never keeps the vault from locking. */
export async function runBeforeLockHooks(): Promise<void> {
  for (const hook of [...hooks]) {
    try {
      await hook();
    } catch (error) {
      logger.error('Before-lock hook failed', error);
    }
  }
}
