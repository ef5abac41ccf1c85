// Three-way merge of two edited copies of a sequence (lines of a text,
// blocks of a document): each side's changes since the base are found by a
// minimal diff over the items' keys, changes of different items are all
// kept, and where both sides changed overlapping items a resolver decides.
import { diffArrays } from 'diff';

/** One side's change: base items [baseStart, baseEnd) replaced by `items`. */
export interface Hunk<T> {
  baseStart: number;
  baseEnd: number;
  items: T[];
}

/** Both sides changed base items [baseStart, baseEnd): the hunks of each side that lie there. */
export interface OverlapGroup<T> {
  baseStart: number;
  baseEnd: number;
  local: Hunk<T>[];
  remote: Hunk<T>[];
}

/** What the overlap becomes; null when it cannot be merged. */
export type OverlapResolver<T> = (group: OverlapGroup<T>) => T[] | null;

/** Keys as numbers, equal keys getting equal numbers, so that comparing is cheap. */
class KeyNumbers {
  private readonly numbers = new Map<string, number>();

  get count(): number {
    return this.numbers.size;
  }

  of(keys: readonly string[]): Int32Array {
    const result = new Int32Array(keys.length);
    for (let position = 0; position < keys.length; position++) {
      const key = keys[position]!;
      let number = this.numbers.get(key);
      if (number === undefined) {
        number = this.numbers.size;
        this.numbers.set(key, number);
      }
      result[position] = number;
    }
    return result;
  }
}

/** Positions in `keys` of the keys that `other` has too; `count` bounds the numbers. */
function sharedPositions(keys: Int32Array, other: Int32Array, count: number): number[] {
  const present = new Uint8Array(count);
  for (const key of other) present[key] = 1;
  const positions: number[] = [];
  for (let position = 0; position < keys.length; position++) {
    if (present[keys[position]!]) positions.push(position);
  }
  return positions;
}

// A key found on one side only can never be matched, so it is left out of
// the diff: the longest common run stays the same, and the diff costs as
// much as the items that moved or repeat, not as much as those that changed.
function numberedHunks<T>(base: Int32Array, side: Int32Array, sideItems: readonly T[], count: number): Hunk<T>[] {
  const baseShared = sharedPositions(base, side, count);
  const sideShared = sharedPositions(side, base, count);
  const parts = diffArrays(
    baseShared.map((position) => base[position]!),
    sideShared.map((position) => side[position]!),
  );

  const hunks: Hunk<T>[] = [];
  let baseNext = 0;
  let sideNext = 0;
  const matched = (basePosition: number, sidePosition: number) => {
    if (basePosition > baseNext || sidePosition > sideNext) {
      hunks.push({ baseStart: baseNext, baseEnd: basePosition, items: sideItems.slice(sideNext, sidePosition) });
    }
    baseNext = basePosition + 1;
    sideNext = sidePosition + 1;
  };
  let a = 0;
  let b = 0;
  for (const part of parts) {
    if (part.removed) {
      a += part.count;
    } else if (part.added) {
      b += part.count;
    } else {
      for (let k = 0; k < part.count; k++) matched(baseShared[a + k]!, sideShared[b + k]!);
      a += part.count;
      b += part.count;
    }
  }
  matched(base.length, side.length);
  return hunks;
}

/** The changes that turn the base into one side, in base order, from a minimal diff of the keys. */
export function sequenceHunks<T>(baseKeys: readonly string[], sideKeys: readonly string[], sideItems: readonly T[]): Hunk<T>[] {
  const numbers = new KeyNumbers();
  return numberedHunks(numbers.of(baseKeys), numbers.of(sideKeys), sideItems, numbers.count);
}

/** Both sides' hunks against one base, their keys numbered together. */
export function sidesHunks<T>(
  baseKeys: readonly string[],
  local: { keys: readonly string[]; items: readonly T[] },
  remote: { keys: readonly string[]; items: readonly T[] },
): { local: Hunk<T>[]; remote: Hunk<T>[] } {
  const numbers = new KeyNumbers();
  const base = numbers.of(baseKeys);
  const localNumbers = numbers.of(local.keys);
  const remoteNumbers = numbers.of(remote.keys);
  return {
    local: numberedHunks(base, localNumbers, local.items, numbers.count),
    remote: numberedHunks(base, remoteNumbers, remote.items, numbers.count),
  };
}

// Spreading a long list into push() can overflow the call stack.
function append<T>(target: T[], items: readonly T[]): void {
  for (const item of items) target.push(item);
}

export function itemsOf<T>(hunks: readonly Hunk<T>[]): T[] {
  return hunks.flatMap((hunk) => hunk.items);
}

/** What one side made of base items [start, end): the base with that side's hunks there applied. */
export function sideSlice<T>(base: readonly T[], start: number, end: number, hunks: readonly Hunk<T>[]): T[] {
  const slice: T[] = [];
  let cursor = start;
  for (const hunk of hunks) {
    append(slice, base.slice(cursor, hunk.baseStart));
    append(slice, hunk.items);
    cursor = hunk.baseEnd;
  }
  append(slice, base.slice(cursor, end));
  return slice;
}

/**
 * Applies both sides' hunks to the base. Hunks of one side that do not
 * overlap the other side's are applied as they are; each overlapping group
 * (grown until no hunk of either side starts inside it) goes to `resolve`.
 * Null when a group cannot be resolved.
 */
export function mergeHunks<T>(
  base: readonly T[],
  localHunks: readonly Hunk<T>[],
  remoteHunks: readonly Hunk<T>[],
  resolve: OverlapResolver<T>,
): T[] | null {
  const output: T[] = [];
  let cursor = 0;
  let l = 0;
  let r = 0;

  const apply = (hunk: Hunk<T>) => {
    append(output, base.slice(cursor, hunk.baseStart));
    append(output, hunk.items);
    cursor = hunk.baseEnd;
  };

  while (l < localHunks.length || r < remoteHunks.length) {
    const localHunk = localHunks[l];
    const remoteHunk = remoteHunks[r];
    if (localHunk && (!remoteHunk || (localHunk.baseStart < remoteHunk.baseStart && localHunk.baseEnd <= remoteHunk.baseStart))) {
      apply(localHunk);
      l += 1;
      continue;
    }
    if (remoteHunk && (!localHunk || (remoteHunk.baseStart < localHunk.baseStart && remoteHunk.baseEnd <= localHunk.baseStart))) {
      apply(remoteHunk);
      r += 1;
      continue;
    }
    // Both current hunks overlap or start together. The group takes in every
    // further hunk of either side that starts inside it, and each one may
    // push its end further; a group that stopped short of a hunk's end would
    // give back base items that side removed.
    const groupStart = Math.min(localHunk!.baseStart, remoteHunk!.baseStart);
    let groupEnd = Math.max(localHunk!.baseEnd, remoteHunk!.baseEnd);
    let localEnd = l + 1;
    let remoteEnd = r + 1;
    for (;;) {
      const nextLocal = localHunks[localEnd];
      const nextRemote = remoteHunks[remoteEnd];
      if (nextLocal && nextLocal.baseStart < groupEnd) {
        groupEnd = Math.max(groupEnd, nextLocal.baseEnd);
        localEnd += 1;
      } else if (nextRemote && nextRemote.baseStart < groupEnd) {
        groupEnd = Math.max(groupEnd, nextRemote.baseEnd);
        remoteEnd += 1;
      } else {
        break;
      }
    }
    const resolved = resolve({
      baseStart: groupStart,
      baseEnd: groupEnd,
      local: localHunks.slice(l, localEnd),
      remote: remoteHunks.slice(r, remoteEnd),
    });
    if (resolved === null) return null;
    append(output, base.slice(cursor, groupStart));
    append(output, resolved);
    cursor = groupEnd;
    l = localEnd;
    r = remoteEnd;
  }
  append(output, base.slice(cursor));
  return output;
}
