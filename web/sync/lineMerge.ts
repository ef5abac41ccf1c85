// Three-way merge of texts by lines: the changes of both sides since their
// common base are combined when they touch different lines, and the result
// is a conflict when both sides changed the same lines differently.
import { itemsOf, mergeHunks, sequenceHunks, sidesHunks } from './sequenceMerge';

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

/** The changes that turn `base` into `side`, in base order, from a minimal line diff. */
export function lineHunks(base: string[], side: string[]): LineHunk[] {
  return sequenceHunks(base, side, side).map(({ baseStart, baseEnd, items }) => ({ baseStart, baseEnd, newLines: items }));
}

function sameLines(a: string[], b: string[]): boolean {
  return a.length === b.length && a.every((line, index) => line === b[index]);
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
  const hunks = sidesHunks(baseLines, { keys: localLines, items: localLines }, { keys: remoteLines, items: remoteLines });
  // Overlapping changes merge when both sides put the same lines there.
  const merged = mergeHunks(baseLines, hunks.local, hunks.remote, (group) => {
    const lines = itemsOf(group.local);
    return sameLines(lines, itemsOf(group.remote)) ? lines : null;
  });
  return merged === null ? { merged: local, conflict: true } : { merged: merged.join(''), conflict: false };
}

