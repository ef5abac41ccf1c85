// Stamps order changes made on different devices: the time of the change
// and the device that made it. Times come from a hybrid clock: never below
// the wall clock, and always above every stamp this device has seen, so a
// change made after seeing another one is ordered after it even when the
// two machines' clocks disagree. Equal times are ordered by device id, so
// every device orders any two stamps the same way.

/** [milliseconds, device id]. */
export type Stamp = readonly [number, string];

export const ZERO_STAMP: Stamp = [0, ''];

export function compareStamps(a: Stamp, b: Stamp): number {
  if (a[0] !== b[0]) return a[0] < b[0] ? -1 : 1;
  return a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0;
}

export function isStamp(value: unknown): value is Stamp {
  return (
    Array.isArray(value) &&
    value.length === 2 &&
    typeof value[0] === 'number' &&
    Number.isSafeInteger(value[0]) &&
    value[0] >= 0 &&
    typeof value[1] === 'string'
  );
}

/** The stamp of a change made now on `device`, after everything seen up to `highest`. */
export function nextStamp(device: string, highest: number, now: number): Stamp {
  return [Math.max(now, highest + 1), device];
}
