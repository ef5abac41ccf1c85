import { describe, expect, it } from 'vitest';
import type { SyncContext } from './engineContext';
import { createScheduler } from './scheduler';

/** A scheduler whose flushes run `rounds` one after the other; each round is released by the test. */
function schedulerOver(rounds: Array<'fails' | 'succeeds'>) {
  const context = { options: { isActive: () => true, shouldDeferFlush: () => false, isCriticalOperationActive: () => false } } as unknown as SyncContext;
  const releases: Array<() => void> = [];
  let started = 0;
  const runFlush = () => {
    const outcome = rounds[started++];
    return new Promise<void>((resolve, reject) =>
      releases.push(() => (outcome === 'fails' ? reject(new Error('the bucket is unreachable')) : resolve())),
    );
  };
  const scheduler = createScheduler(context, runFlush, async () => {});
  const roundsStarted = () => started;
  return { scheduler, releases, roundsStarted };
}

const tick = () => new Promise((done) => setTimeout(done, 0));

describe('sync scheduler', () => {
  it.each([
    ['fails', 'rejects'],
    ['succeeds', 'resolves'],
  ] as const)('a flush asked for while one runs waits for it and, when that one %s, %s with it', async (outcome, expected) => {
    const { scheduler, releases, roundsStarted } = schedulerOver([outcome]);
    const running = scheduler.flush();
    await tick();
    const joined = scheduler.flush();
    releases[0]!();
    const settled = await Promise.allSettled([running, joined]);
    expect(settled.map((result) => result.status)).toEqual(expected === 'rejects' ? ['rejected', 'rejected'] : ['fulfilled', 'fulfilled']);
    expect(roundsStarted()).toBe(1);
  });
});
