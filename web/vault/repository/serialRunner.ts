// Runs tasks one at a time. A request made while a task waits to start joins
// that task instead of queueing another: the waiting task starts after the
// request was made, so it covers it. A burst of requests costs two runs.

export function createSerialRunner() {
  let running: Promise<void> | null = null;
  let waiting: { promise: Promise<void>; group: number } | null = null;

  /**
   * Joins the waiting task of the same group, or makes a task (now, with what
   * the caller holds now) that runs after the running one.
   */
  function request(group: number, makeTask: () => () => Promise<void>): Promise<void> {
    if (waiting?.group === group) return waiting.promise;
    const task = makeTask();
    const previous = running;
    const slot = { group, promise: Promise.resolve() };
    slot.promise = (async () => {
      // Always yields first, so `slot.promise` is set before it is read below.
      await previous?.catch(() => {});
      if (waiting === slot) waiting = null;
      running = slot.promise;
      try {
        await task();
      } finally {
        if (running === slot.promise) running = null;
      }
    })();
    waiting = slot;
    return slot.promise;
  }

  /** The tasks running or waiting now. */
  function pending(): Promise<void>[] {
    return [running, waiting?.promise].filter((promise): promise is Promise<void> => promise !== null && promise !== undefined);
  }

  return { request, pending, isRunning: () => running !== null };
}

export type SerialRunner = ReturnType<typeof createSerialRunner>;
