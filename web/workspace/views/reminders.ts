// Expiry and rotation reminders: an item's status as its dates make it, and
// the items whose expiry or rotation is near or past.
import { DAY_MS } from '../model/normalize';
import type { ItemStatus, WorkspaceItem } from '../model/types';

/** How far ahead an expiry counts as near. */
export const EXPIRY_NOTICE_DAYS = 14;
/** How far ahead a rotation counts as near. */
export const ROTATION_NOTICE_DAYS = 7;

/**
 * The status the dates give the item: a disabled item stays disabled; past
 * its expiry it is expired, within the notice days expiring; past its next
 * rotation it is due for rotation; otherwise the status it holds (so that a
 * status set by hand, or one the dates have moved past since a rotation, is
 * never shown stale).
 */
export function effectiveStatus(item: Pick<WorkspaceItem, 'status' | 'expiresAt' | 'nextRotationAt'>, now: number): ItemStatus {
  if (item.status === 'disabled') return 'disabled';
  if (item.expiresAt !== undefined && item.expiresAt <= now) return 'expired';
  if (item.expiresAt !== undefined && item.expiresAt - now <= EXPIRY_NOTICE_DAYS * DAY_MS) return 'expiring';
  if (item.nextRotationAt !== undefined && item.nextRotationAt <= now) return 'rotation-due';
  // A status the dates no longer bear out (expired, then its expiry moved) reads as active.
  if (item.status === 'expired' || item.status === 'expiring' || item.status === 'rotation-due') return 'active';
  return item.status;
}

export type ReminderKind = 'expired' | 'expiring' | 'rotationDue' | 'rotationSoon';

export interface Reminder {
  item: WorkspaceItem;
  kind: ReminderKind;
  /** When it expires or is due. */
  at: number;
}

/** The reminder an item calls for, if any: its expiry before its rotation. */
export function reminderOf(item: WorkspaceItem, now: number): Reminder | undefined {
  if (item.status === 'disabled') return undefined;
  if (item.expiresAt !== undefined && item.expiresAt - now <= EXPIRY_NOTICE_DAYS * DAY_MS) {
    return { item, kind: item.expiresAt <= now ? 'expired' : 'expiring', at: item.expiresAt };
  }
  if (item.nextRotationAt !== undefined && item.nextRotationAt - now <= ROTATION_NOTICE_DAYS * DAY_MS) {
    return { item, kind: item.nextRotationAt <= now ? 'rotationDue' : 'rotationSoon', at: item.nextRotationAt };
  }
  return undefined;
}

/** Every item's reminder, the soonest (or longest past) first. */
export function reminders(items: readonly WorkspaceItem[], now: number): Reminder[] {
  return items.flatMap((item) => reminderOf(item, now) ?? []).sort((a, b) => a.at - b.at);
}

/** Whole days from now to a time, rounded towards the time: negative when past. */
export function daysUntil(at: number, now: number): number {
  const days = (at - now) / DAY_MS;
  return days >= 0 ? Math.ceil(days) : Math.floor(days);
}
