// Locks the vault after a stretch without user activity.
export const AUTO_LOCK_CHOICES = [0, 30, 60, 300, 1800, 3600] as const;

export const ACTIVITY_EVENTS = ['mousedown', 'mousemove', 'keypress', 'scroll', 'touchstart'] as const;

export interface AutoLockTimerOptions {
  /** Seconds; 0 turns auto-lock off. */
  duration: () => number;
  isUnlocked: () => boolean;
  /** A lock now would cut a critical operation short. */
  isBusy: () => boolean;
  /** Resolves when the running critical operation has ended. */
  whenIdle: () => Promise<void>;
  onExpire: () => void;
}

export function createAutoLockTimer(options: AutoLockTimerOptions) {
  let timer: ReturnType<typeof setTimeout> | null = null;

  function clear(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  async function expire(): Promise<void> {
    timer = null;
    // A lock in the middle of a critical operation would interrupt it: wait.
    while (options.isBusy()) await options.whenIdle();
    if (options.isUnlocked() && timer === null) options.onExpire();
  }

  function reset(): void {
    clear();
    const seconds = options.duration();
    if (seconds > 0 && options.isUnlocked()) {
      timer = setTimeout(() => void expire(), seconds * 1000);
    }
  }

  return { reset, clear };
}
