// How long the revision copies in the bucket are kept: the last N of each
// document and every copy from the last D days, and always the copy of the
// revision the remote manifest names (and any other the caller protects).
import { browserStorage } from '../runtime/browserStorage';

export interface RevisionRetention {
  /** Copies kept per document, newest first, whatever their age. */
  keepLast: number;
  /** Copies of the last this many days are all kept. */
  keepDays: number;
}

export const DEFAULT_REVISION_RETENTION: RevisionRetention = { keepLast: 20, keepDays: 30 };
export const REVISION_RETENTION_LIMITS = { keepLast: { min: 1, max: 1000 }, keepDays: { min: 0, max: 3650 } };
export const REVISION_RETENTION_KEY = 'zarel-sync-revision-retention';

const DAY_MS = 24 * 60 * 60 * 1000;

function bounded(value: unknown, limits: { min: number; max: number }, fallback: number): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  return Math.min(limits.max, Math.max(limits.min, Math.trunc(value)));
}

export function normalizeRevisionRetention(value: unknown): RevisionRetention {
  const stored = value && typeof value === 'object' ? (value as Record<string, unknown>) : {};
  return {
    keepLast: bounded(stored.keepLast, REVISION_RETENTION_LIMITS.keepLast, DEFAULT_REVISION_RETENTION.keepLast),
    keepDays: bounded(stored.keepDays, REVISION_RETENTION_LIMITS.keepDays, DEFAULT_REVISION_RETENTION.keepDays),
  };
}

export function readRevisionRetention(): RevisionRetention {
  return normalizeRevisionRetention(browserStorage.getJson(REVISION_RETENTION_KEY));
}

export function writeRevisionRetention(retention: RevisionRetention): RevisionRetention {
  const normalized = normalizeRevisionRetention(retention);
  browserStorage.setJson(REVISION_RETENTION_KEY, normalized);
  return normalized;
}

export interface StoredRevisionCopy {
  key: string;
  /** When the revision was made, or when the copy was stored where the key does not say; null when neither is known. */
  time: number | null;
}

/**
 * The copies of one document that the retention lets go. `syncedAt`: when
 * each device last synced. The copy that was newest then may be the base of
 * edits that device made since, offline; it stays until the device syncs
 * again.
 */
export function copiesToPrune(
  copies: readonly StoredRevisionCopy[],
  retention: RevisionRetention,
  now: number,
  protectedKeys: ReadonlySet<string>,
  syncedAt: readonly number[] = [],
): string[] {
  const newestFirst = [...copies].sort((a, b) => (b.time ?? 0) - (a.time ?? 0));
  const since = now - retention.keepDays * DAY_MS;
  const kept = new Set(protectedKeys);
  for (const at of syncedAt) {
    const current = newestFirst.find((copy) => copy.time !== null && copy.time <= at);
    if (current) kept.add(current.key);
  }
  // A copy of unknown age is kept: it may be recent.
  return newestFirst
    .filter((copy, rank) => rank >= retention.keepLast && !kept.has(copy.key))
    .filter((copy) => copy.time !== null && copy.time < since)
    .map((copy) => copy.key);
}
