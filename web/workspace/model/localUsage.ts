// Per-device use of items: when each was last used and how often. Kept in
// local settings for this vault, never synchronised.
import { isRecord } from './fieldValues';
import type { ItemUsage, LocalUsage } from './types';

export const LOCAL_USAGE_KEY_PREFIX = 'zarel-dev-workspace-local-usage';
export const LEGACY_LOCAL_USAGE_KEY_PREFIX = 'kesti-dev-workspace-local-usage';
export const LOCAL_USAGE_LIMIT = 500;

export function localUsageKey(vaultId: string | null | undefined, prefix = LOCAL_USAGE_KEY_PREFIX): string {
  return `${prefix}:${vaultId || 'default'}`;
}

function isPositiveNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0;
}

export function normalizeLocalUsage(raw: unknown): LocalUsage {
  const usage: LocalUsage = {};
  if (!isRecord(raw)) return usage;
  for (const [id, entry] of Object.entries(raw)) {
    if (id === '__proto__' || !isRecord(entry) || !isPositiveNumber(entry.lastUsedAt)) continue;
    const useCount = isPositiveNumber(entry.useCount) ? Math.max(1, Math.floor(entry.useCount)) : 1;
    usage[id] = { lastUsedAt: entry.lastUsedAt, useCount };
  }
  return usage;
}

/** The usage after one more use of the item: newest first, at most 500 entries. */
export function recordUse(usage: LocalUsage, itemId: string, now: number): LocalUsage {
  const previous: ItemUsage | undefined = usage[itemId];
  const entries: [string, ItemUsage][] = Object.entries(usage).filter(([id]) => id !== itemId);
  entries.push([itemId, { lastUsedAt: now, useCount: (previous?.useCount ?? 0) + 1 }]);
  entries.sort(([, a], [, b]) => b.lastUsedAt - a.lastUsedAt);
  return Object.fromEntries(entries.slice(0, LOCAL_USAGE_LIMIT));
}
