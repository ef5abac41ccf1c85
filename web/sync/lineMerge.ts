// Three-way merge of texts by lines: the changes of both sides since their
// common base are combined when they touch different lines, and the result
// is a conflict when both sides changed the same lines differently.
import { diffArrays } from 'diff';

export interface LineMergeResult {
  /** The merged text; the local text unchanged when there is a conflict. */
  merged: string;
  conflict: boolean;
}

/** The lines of `text`, each keeping its "\n"; a last line without one is a line too. */
export function splitLines(text: string): string[] {
  const lines: string[] = [];
  let start = 0;
  for (let end = text.indexOf('\n'); end !== -1; end = text.indexOf('\n', start)) {
    lines.push(text.slice(start, end + 1));
    start = end + 1;
  }
  if (start < text.length) lines.push(text.slice(start));
  return lines;
}

/** One side's change: base lines [baseStart, baseEnd) replaced by `newLines`. */
export interface LineHunk {
  baseStart: number;
  baseEnd: number;
  newLines: string[];
}

/** Lines as numbers, equal lines getting equal numbers, so that comparing is cheap. */
class LineNumbers {
  private readonly numbers = new Map<string, number>();

  get count(): number {
    return this.numbers.size;
  }

  of(lines: string[]): Int32Array {
    const result = new Int32Array(lines.length);
    for (let position = 0; position < lines.length; position++) {
      const line = lines[position]!;
      let number = this.numbers.get(line);
      if (number === undefined) {
        number = this.numbers.size;
        this.numbers.set(line, number);
      }
      result[position] = number;
    }
    return result;
  }
}

/** Positions in `lines` of the lines that `other` has too; `count` bounds the line numbers. */
function sharedPositions(lines: Int32Array, other: Int32Array, count: number): number[] {
  const present = new Uint8Array(count);
  for (const line of other) present[line] = 1;
  const positions: number[] = [];
  for (let position = 0; position < lines.length; position++) {
    if (present[lines[position]!]) positions.push(position);
  }
  return positions;
}

/** The changes that turn `base` into `side`, in base order, from a minimal line diff. */
export function lineHunks(base: string[], side: string[]): LineHunk[] {
  const numbers = new LineNumbers();
  return numberedHunks(numbers.of(base), numbers.of(side), side, numbers.count);
}

// A line found on one side only can never be matched, so it is left out of
// the diff: the longest common run of lines stays the same, and the diff
// costs as much as the lines that moved or repeat, not as much as the lines
// that changed.
function numberedHunks(base: Int32Array, side: Int32Array, sideLines: string[], count: number): LineHunk[] {
  const baseShared = sharedPositions(base, side, count);
  const sideShared = sharedPositions(side, base, count);
  const parts = diffArrays(
    baseShared.map((position) => base[position]!),
    sideShared.map((position) => side[position]!),
  );

  const hunks: LineHunk[] = [];
  let baseNext = 0;
  let sideNext = 0;
  const matched = (basePosition: number, sidePosition: number) => {
    if (basePosition > baseNext || sidePosition > sideNext) {
      hunks.push({ baseStart: baseNext, baseEnd: basePosition, newLines: sideLines.slice(sideNext, sidePosition) });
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

// Spreading a long list into push() can overflow the call stack.
function append(target: string[], lines: readonly string[]): void {
  for (const line of lines) target.push(line);
}

function sameLines(a: string[], b: string[]): boolean {
  return a.length === b.length && a.every((line, index) => line === b[index]);
}

function newLinesOf(hunks: LineHunk[]): string[] {
  return hunks.flatMap((hunk) => hunk.newLines);
}

/**
 * Merges the changes `local` and `remote` made to `base`. Changes to
 * different lines are all kept; where both sides changed overlapping lines,
 * they must have made the same change, otherwise the result is a conflict
 * carrying the local text, and the caller keeps both texts for the user.
 */
export function threeWayMerge(base: string, local: string, remote: string): LineMergeResult {
  if (local === remote || base === remote) return { merged: local, conflict: false };
  if (base === local) return { merged: remote, conflict: false };

  const baseLines = splitLines(base);
  const localLines = splitLines(local);
  const remoteLines = splitLines(remote);
  const numbers = new LineNumbers();
  const baseNumbers = numbers.of(baseLines);
  const localNumbers = numbers.of(localLines);
  const remoteNumbers = numbers.of(remoteLines);
  const localHunks = numberedHunks(baseNumbers, localNumbers, localLines, numbers.count);
  const remoteHunks = numberedHunks(baseNumbers, remoteNumbers, remoteLines, numbers.count);
  const output: string[] = [];
  let cursor = 0;
  let l = 0;
  let r = 0;

  const apply = (hunk: LineHunk) => {
    append(output, baseLines.slice(cursor, hunk.baseStart));
    append(output, hunk.newLines);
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
    // give back base lines that side removed.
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
    const groupLines = newLinesOf(localHunks.slice(l, localEnd));
    if (!sameLines(groupLines, newLinesOf(remoteHunks.slice(r, remoteEnd)))) {
      return { merged: local, conflict: true };
    }
    append(output, baseLines.slice(cursor, groupStart));
    append(output, groupLines);
    cursor = groupEnd;
    l = localEnd;
    r = remoteEnd;
  }
  append(output, baseLines.slice(cursor));
  return { merged: output.join(''), conflict: false };
}
