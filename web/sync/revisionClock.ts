// Version vectors of document revisions: for each device, how many of its
// publications a revision includes. They decide ancestry at any depth: a
// revision descends from another exactly when its clock is at least the
// other's in every device's count.

export type RevisionClock = Record<string, number>;

export type ClockOrder = 'equal' | 'before' | 'after' | 'concurrent';

/** A clock read from a remote manifest: only positive integer counts survive. */
export function readClock(value: unknown): RevisionClock {
  const clock: RevisionClock = {};
  if (!value || typeof value !== 'object' || Array.isArray(value)) return clock;
  for (const [device, count] of Object.entries(value as Record<string, unknown>)) {
    if (typeof count === 'number' && Number.isSafeInteger(count) && count > 0) clock[device] = count;
  }
  return clock;
}

/** An empty clock comes from a writer that kept none: nothing can be decided from it. */
export function isKnownClock(clock: RevisionClock): boolean {
  return Object.keys(clock).length > 0;
}

export function compareClocks(a: RevisionClock, b: RevisionClock): ClockOrder {
  let aAhead = false;
  let bAhead = false;
  for (const device of new Set([...Object.keys(a), ...Object.keys(b)])) {
    const countA = a[device] ?? 0;
    const countB = b[device] ?? 0;
    if (countA > countB) aAhead = true;
    if (countB > countA) bAhead = true;
  }
  if (aAhead && bAhead) return 'concurrent';
  if (aAhead) return 'after';
  if (bAhead) return 'before';
  return 'equal';
}

/** Whether `a` is contained in `b`: every count of `a` is at most `b`'s. */
export function clockWithin(a: RevisionClock, b: RevisionClock): boolean {
  const order = compareClocks(a, b);
  return order === 'equal' || order === 'before';
}

/** The clock of a revision that includes everything both include. */
export function mergeClocks(...clocks: RevisionClock[]): RevisionClock {
  const merged: RevisionClock = {};
  for (const clock of clocks) {
    for (const [device, count] of Object.entries(clock)) merged[device] = Math.max(merged[device] ?? 0, count);
  }
  return merged;
}

/** The clock of a new publication by `device` on top of `clock`. */
export function tickClock(clock: RevisionClock, device: string): RevisionClock {
  return { ...clock, [device]: (clock[device] ?? 0) + 1 };
}

/**
 * An upper bound of the parent's clock: the revision's clock without the
 * publication of its writer. Exact for a plain edit; for a merge it also
 * holds the merged side, so a test "parent within X" that passes on it holds.
 */
export function clockBeforeTick(clock: RevisionClock, device: string): RevisionClock {
  const before = { ...clock };
  const count = before[device] ?? 0;
  if (count <= 1) delete before[device];
  else before[device] = count - 1;
  return before;
}
