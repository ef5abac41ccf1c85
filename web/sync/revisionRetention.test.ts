import { describe, expect, it } from 'vitest';
import { copiesToPrune, normalizeRevisionRetention, type StoredRevisionCopy } from './revisionRetention';

const DAY = 24 * 60 * 60 * 1000;
const NOW = Date.parse('2025-06-30T00:00:00Z');

/** Copies made 1, 2, … days ago, named by their age. */
function copiesAged(...days: number[]): StoredRevisionCopy[] {
  return days.map((age) => ({ key: `${age}d`, time: NOW - age * DAY }));
}

describe('which revision copies go', () => {
  it.each<[string, StoredRevisionCopy[], { keepLast: number; keepDays: number }, string[], string[]]>([
    ['the last N stay however old', copiesAged(100, 200, 300), { keepLast: 2, keepDays: 0 }, [], ['300d']],
    ['everything of the last D days stays', copiesAged(1, 2, 3, 40, 50), { keepLast: 1, keepDays: 30 }, [], ['40d', '50d']],
    ['the protected copy stays even when old', copiesAged(1, 2, 400), { keepLast: 1, keepDays: 0 }, ['400d'], ['2d']],
    ['a copy of unknown age stays', [...copiesAged(1, 2), { key: 'legacy', time: null }], { keepLast: 1, keepDays: 0 }, [], ['2d']],
  ])('%s', (_name, copies, retention, protectedKeys, pruned) => {
    expect(copiesToPrune(copies, retention, NOW, new Set(protectedKeys)).sort()).toEqual(pruned);
  });

  it('the copy that was newest when a device last synced stays: its offline edits may be based on it', () => {
    const copies = copiesAged(1, 100, 200, 300);
    const deviceSyncedAt = NOW - 150 * DAY;
    expect(copiesToPrune(copies, { keepLast: 1, keepDays: 0 }, NOW, new Set(), [deviceSyncedAt]).sort()).toEqual(['100d', '300d']);
  });

  it('settings out of range or of the wrong type fall back to bounds and defaults', () => {
    expect(normalizeRevisionRetention({ keepLast: 0, keepDays: -5 })).toEqual({ keepLast: 1, keepDays: 0 });
    expect(normalizeRevisionRetention({ keepLast: '7', keepDays: 12.9 })).toEqual({ keepLast: 20, keepDays: 12 });
    expect(normalizeRevisionRetention(null)).toEqual({ keepLast: 20, keepDays: 30 });
  });
});
