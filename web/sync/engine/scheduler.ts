// When sync runs: queued work is flushed after a quiet period; a failed
// flush is retried with a back-off from 1 s to 30 s; flushes wait while the
// user types (unless the user asked for the sync) and while an exclusive
// critical operation runs. Rounds of any kind take turns, one at a time.
import { logger, type SyncContext } from './engineContext';

export const RETRY_BASE_DELAY_MS = 1_000;
export const RETRY_MAX_DELAY_MS = 30_000;
export const DEBOUNCE_MS = 1_200;

export type FlushRunner = () => Promise<void>;

export function createScheduler(context: SyncContext, runFlush: FlushRunner, beforeTurn: () => Promise<void>) {
  let queueChain: Promise<void> = Promise.resolve();
  let turn: Promise<void> = Promise.resolve();
  let debounceTimer: ReturnType<typeof setTimeout> | null = null;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let retryCount = 0;
  let flushing: Promise<void> | null = null;

  function clearRetry(): void {
    if (retryTimer) clearTimeout(retryTimer);
    retryTimer = null;
  }

  function scheduleRetry(reason: string): void {
    if (!context.options.isActive() || retryTimer) return;
    retryCount += 1;
    const delay = Math.min(RETRY_BASE_DELAY_MS * 2 ** (retryCount - 1), RETRY_MAX_DELAY_MS);
    retryTimer = setTimeout(() => {
      retryTimer = null;
      flush().catch((error: unknown) => logger.warn(`Retry flush failed (${reason})`, error));
    }, delay);
  }

  function settled(): void {
    retryCount = 0;
    clearRetry();
  }

  function scheduleDebouncedFlush(): void {
    if (debounceTimer) clearTimeout(debounceTimer);
    debounceTimer = setTimeout(() => {
      debounceTimer = null;
      flush().catch((error: unknown) => logger.warn('Debounced flush failed', error));
    }, DEBOUNCE_MS);
  }

  /** Runs `work` on the queueing chain, which flushes and pulls wait for. */
  function queue<T>(work: () => Promise<T>): Promise<T> {
    const step = queueChain.then(work);
    queueChain = step.then(
      () => {},
      () => {},
    );
    return step;
  }

  /** Runs `work` in its turn: rounds never overlap, and each sees what the one before left. */
  function inTurn<T>(work: () => Promise<T>): Promise<T> {
    const run = turn.then(async () => {
      await queueChain;
      await beforeTurn();
      return work();
    });
    turn = run.then(
      () => {},
      () => {},
    );
    return run;
  }

  /** `undeferred`: a sync the user asked for, which typing does not hold back. */
  async function flush(undeferred = false): Promise<void> {
    // Joins the flush under way, outcome and all: one that failed is no success for this caller either.
    if (flushing) return flushing;
    if (!context.options.isActive()) return;
    if (!undeferred && context.options.shouldDeferFlush()) {
      scheduleRetry('deferred');
      return;
    }
    if (context.options.isCriticalOperationActive()) {
      scheduleRetry('critical-operation');
      return;
    }
    const run = inTurn(runFlush);
    flushing = run;
    try {
      await run;
    } finally {
      flushing = null;
    }
  }

  function reset(): void {
    retryCount = 0;
    clearRetry();
    if (debounceTimer) clearTimeout(debounceTimer);
    debounceTimer = null;
    queueChain = Promise.resolve();
  }

  return { queue, inTurn, flush, scheduleDebouncedFlush, scheduleRetry, settled, reset };
}

export type Scheduler = ReturnType<typeof createScheduler>;
