// What to do with one document when the local and the remote manifest meet.
// The decision goes by revision ancestry, never by "unchanged since the last
// sync": a remote revision replaces the local one only when it descends from
// the last revision both sides agreed on; otherwise the two are merged from
// their common ancestor or kept apart as a conflict.
import {
  clockBeforeTick,
  clockWithin,
  compareClocks,
  isKnownClock,
  mergeClocks,
  tickClock,
  type RevisionClock,
} from './revisionClock';

/** One published revision as sync knows it. */
export interface SyncStamp {
  revisionId: string;
  /** The published revision it was made from, when there was one. */
  parentRevisionId?: string;
  clock: RevisionClock;
  /**
   * Publications the local revision holds beyond `clock`: the side a merge
   * brought in. Only on the stamp of a local merge not yet published.
   */
  includes?: RevisionClock;
}

export interface LocalDocument {
  revisionId: string;
  contentHash: string;
  /** The last revision both sides agreed on; null when the document was never synced. */
  base: SyncStamp | null;
}

export interface RemoteDocument {
  stamp: SyncStamp;
  contentHash: string;
  /** In the trash on the remote side. */
  deleted: boolean;
}

export const CONFLICT_REMOTE_CHANGED = 'Remote changed before local upload could be flushed';
export const CONFLICT_REMOTE_DELETED = 'Remote deleted while local document has edits';
export const CONFLICT_MISSING_BASE = 'Missing base content for three-way merge';
export const CONFLICT_MERGE_FAILED = 'Automatic three-way merge failed';

export type ConflictReason =
  | typeof CONFLICT_REMOTE_CHANGED
  | typeof CONFLICT_REMOTE_DELETED
  | typeof CONFLICT_MISSING_BASE
  | typeof CONFLICT_MERGE_FAILED;

export type Relation =
  | { kind: 'same' }
  | { kind: 'descends' }
  | { kind: 'behind' }
  /** Both went their own way from `forkRevisionId`; null when no common ancestor is known. */
  | { kind: 'forked'; forkRevisionId: string | null };

export type DocumentAction =
  | { kind: 'none' }
  /** The local side has what the remote lacks: upload it. */
  | { kind: 'publish' }
  /** The remote already holds the local revision: record it as agreed. */
  | { kind: 'adopt' }
  /** Replace the local document with the remote one. */
  | { kind: 'take' }
  /** Merge both sides three-way over the content of `baseRevisionId`. */
  | { kind: 'merge'; baseRevisionId: string }
  | { kind: 'conflict'; reason: ConflictReason }
  /** Synced before and now missing from the remote manifest: deleted there, or lost to a stale overwrite. */
  | { kind: 'gone' };

export type PurgeAction = 'delete' | 'drop' | 'cancel';

/** The device that made a revision, from its id ("<ms>:<device>:<uuid>"); null for legacy ids. */
export function writerOf(revisionId: string): string | null {
  const parts = revisionId.split(':');
  if (parts.length !== 3 || !/^\d+$/.test(parts[0]!) || !parts[1]) return null;
  return parts[1];
}

/** The bound of a revision's parent clock, or null when the revision does not say who made it. */
function parentClockBound(stamp: SyncStamp): RevisionClock | null {
  const writer = writerOf(stamp.revisionId);
  return writer ? clockBeforeTick(stamp.clock, writer) : null;
}

/**
 * A common ancestor of two concurrent revisions: the parent of either one,
 * when the clocks show it lies below the other as well; the later of the two
 * when both qualify.
 */
function commonAncestor(remote: SyncStamp, base: SyncStamp): string | null {
  const candidates: { revisionId: string; bound: RevisionClock }[] = [];
  const remoteBound = parentClockBound(remote);
  if (remote.parentRevisionId && remoteBound && clockWithin(remoteBound, base.clock)) {
    candidates.push({ revisionId: remote.parentRevisionId, bound: remoteBound });
  }
  const baseBound = parentClockBound(base);
  if (base.parentRevisionId && baseBound && clockWithin(baseBound, remote.clock)) {
    candidates.push({ revisionId: base.parentRevisionId, bound: baseBound });
  }
  if (candidates.length === 2 && compareClocks(candidates[1]!.bound, candidates[0]!.bound) === 'after') {
    return candidates[1]!.revisionId;
  }
  return candidates[0]?.revisionId ?? null;
}

/** Where the remote revision stands against the agreed base. */
export function relate(remote: SyncStamp, base: SyncStamp): Relation {
  if (remote.revisionId === base.revisionId) return { kind: 'same' };
  if (remote.parentRevisionId === base.revisionId) return { kind: 'descends' };
  if (base.parentRevisionId === remote.revisionId) return { kind: 'behind' };
  if (isKnownClock(remote.clock) && isKnownClock(base.clock)) {
    const order = compareClocks(remote.clock, base.clock);
    if (order === 'after') return { kind: 'descends' };
    if (order === 'before') return { kind: 'behind' };
    const fork = commonAncestor(remote, base);
    if (fork) return { kind: 'forked', forkRevisionId: fork };
  }
  const sharedParent = remote.parentRevisionId && remote.parentRevisionId === base.parentRevisionId;
  return { kind: 'forked', forkRevisionId: sharedParent ? remote.parentRevisionId! : null };
}

export function decideDocument(local: LocalDocument | null, remote: RemoteDocument | null): DocumentAction {
  if (!local) return remote ? { kind: 'take' } : { kind: 'none' };
  if (!remote) return local.base ? { kind: 'gone' } : { kind: 'publish' };
  if (remote.stamp.revisionId === local.revisionId) {
    return local.base?.revisionId === local.revisionId ? { kind: 'none' } : { kind: 'adopt' };
  }
  if (!local.base) {
    // The same id on both sides without a shared history: equal content is one document.
    return remote.contentHash === local.contentHash
      ? { kind: 'take' }
      : { kind: 'conflict', reason: CONFLICT_MISSING_BASE };
  }
  const dirty = local.revisionId !== local.base.revisionId;
  const relation = relate(remote.stamp, local.base);
  switch (relation.kind) {
    case 'same':
      return dirty ? { kind: 'publish' } : { kind: 'none' };
    case 'behind':
      return { kind: 'publish' };
    case 'descends':
      if (!dirty) return { kind: 'take' };
      if (remote.deleted) return { kind: 'conflict', reason: CONFLICT_REMOTE_DELETED };
      return { kind: 'merge', baseRevisionId: local.base.revisionId };
    case 'forked':
      if (remote.deleted) return { kind: 'conflict', reason: CONFLICT_REMOTE_DELETED };
      if (!relation.forkRevisionId) return { kind: 'conflict', reason: CONFLICT_MISSING_BASE };
      return { kind: 'merge', baseRevisionId: relation.forkRevisionId };
  }
}

/**
 * A document purged locally: the remote copy goes only when it is the
 * revision we purged or an older one. A remote that moved on keeps the
 * document, and the next pull brings it back.
 */
export function decidePurge(purged: SyncStamp | null, remote: RemoteDocument | null): PurgeAction {
  if (!purged) return 'drop';
  if (!remote) return 'delete';
  const relation = relate(remote.stamp, purged);
  return relation.kind === 'same' || relation.kind === 'behind' ? 'delete' : 'cancel';
}

/**
 * The stamp a local revision gets when it is published over the agreed base:
 * a new revision adds one publication of `device`; the agreed revision itself
 * (published again after a stale overwrite) keeps its clock.
 */
export function publicationStamp(revisionId: string, base: SyncStamp | null, device: string): SyncStamp {
  const held = mergeClocks(base?.clock ?? {}, base?.includes ?? {});
  if (base?.revisionId === revisionId) {
    return { revisionId, ...(base.parentRevisionId ? { parentRevisionId: base.parentRevisionId } : {}), clock: held };
  }
  return { revisionId, ...(base ? { parentRevisionId: base.revisionId } : {}), clock: tickClock(held, device) };
}

/**
 * The stamp of a revision uploaded over the remote one on purpose (the local
 * vault replacing the remote): it descends from both, so every device takes
 * it. The same revision on both sides keeps its clock.
 */
export function overwriteStamp(revisionId: string, base: SyncStamp | null, remote: SyncStamp | null, device: string): SyncStamp {
  const held = mergeClocks(base?.clock ?? {}, base?.includes ?? {}, remote?.clock ?? {});
  if (remote?.revisionId === revisionId) {
    return { revisionId, ...(remote.parentRevisionId ? { parentRevisionId: remote.parentRevisionId } : {}), clock: held };
  }
  const parent = remote?.revisionId ?? base?.revisionId;
  return { revisionId, ...(parent ? { parentRevisionId: parent } : {}), clock: tickClock(held, device) };
}

/** The base of a local merge written on top of the remote revision: it holds the local side's publications too. */
export function mergedBase(remote: SyncStamp, localBase: SyncStamp | null): SyncStamp {
  const includes = localBase ? mergeClocks(localBase.clock, localBase.includes ?? {}) : {};
  return { ...remote, ...(isKnownClock(includes) ? { includes } : {}) };
}
