import { describe, expect, it } from 'vitest';
import { compareClocks, mergeClocks, readClock } from './revisionClock';
import {
  CONFLICT_MISSING_BASE,
  CONFLICT_REMOTE_DELETED,
  decideDocument,
  decidePurge,
  mergedBase,
  overwriteStamp,
  publicationStamp,
  relate,
  writerOf,
  type LocalDocument,
  type RemoteDocument,
  type SyncStamp,
} from './revisionAncestry';

// Histories are built the way devices build them: every publication goes
// through publicationStamp over the publisher's agreed base.
let sequence = 0;
function revision(device: string): string {
  sequence += 1;
  return `${1_700_000_000_000 + sequence}:${device}:uuid-${sequence}`;
}

function publish(base: SyncStamp | null, device: string): SyncStamp {
  return publicationStamp(revision(device), base, device);
}

function remote(stamp: SyncStamp, deleted = false, contentHash = 'remote-hash'): RemoteDocument {
  return { stamp, contentHash, deleted };
}

function clean(base: SyncStamp): LocalDocument {
  return { revisionId: base.revisionId, contentHash: 'local-hash', base };
}

function edited(base: SyncStamp | null): LocalDocument {
  return { revisionId: revision('me'), contentHash: 'local-hash', base };
}

describe('revision clocks', () => {
  it.each([
    [{ a: 1 }, { a: 1 }, 'equal'],
    [{ a: 2 }, { a: 1 }, 'after'],
    [{ a: 1 }, { a: 1, b: 1 }, 'before'],
    [{ a: 2 }, { a: 1, b: 1 }, 'concurrent'],
    [{}, { a: 1 }, 'before'],
  ])('%j against %j is %s', (a, b, order) => {
    expect(compareClocks(a, b)).toBe(order);
  });

  it('keeps only positive integer counts of a clock read from outside', () => {
    expect(readClock({ a: 2, b: 0, c: -1, d: 1.5, e: '3', f: null })).toEqual({ a: 2 });
    expect(readClock(['a'])).toEqual({});
    expect(readClock('a')).toEqual({});
  });

  it('merges to the largest count of each device', () => {
    expect(mergeClocks({ a: 3, b: 1 }, { b: 2, c: 1 })).toEqual({ a: 3, b: 2, c: 1 });
  });
});

describe('revision ids name their writer', () => {
  it.each([
    ['1700000000000:dev-1:abc', 'dev-1'],
    ['legacy:doc:3', null],
    ['1700000000000:dev-1', null],
  ])('%s → %s', (id, writer) => {
    expect(writerOf(id)).toBe(writer);
  });
});

describe('ancestry of a remote revision against the agreed base', () => {
  const x = publish(null, 'd1');

  it('a chain of remote edits descends from the base at any depth', () => {
    const one = publish(x, 'd2');
    const three = publish(publish(one, 'd2'), 'd1');
    expect(relate(one, x)).toEqual({ kind: 'descends' });
    expect(relate(three, x)).toEqual({ kind: 'descends' });
    expect(relate(x, three)).toEqual({ kind: 'behind' });
  });

  it('two publications from the same base fork at it (the race one side lost)', () => {
    const a = publish(x, 'd1');
    const b = publish(x, 'd2');
    expect(relate(b, a)).toEqual({ kind: 'forked', forkRevisionId: x.revisionId });
  });

  it('the fork is found even after the winner published again on top', () => {
    const a = publish(x, 'd1');
    const b2 = publish(publish(x, 'd2'), 'd2');
    expect(relate(b2, a)).toEqual({ kind: 'forked', forkRevisionId: x.revisionId });
  });

  it('a merge of both branches descends from each of them', () => {
    const a = publish(x, 'd1');
    const b = publish(x, 'd2');
    const merged = publish(mergedBase(b, a), 'd1');
    expect(relate(merged, a)).toEqual({ kind: 'descends' });
    expect(relate(merged, b)).toEqual({ kind: 'descends' });
  });

  it('a fork deeper than either parent has no known common ancestor', () => {
    const a2 = publish(publish(x, 'd1'), 'd1');
    const b2 = publish(publish(x, 'd2'), 'd2');
    expect(relate(b2, a2)).toEqual({ kind: 'forked', forkRevisionId: null });
  });

  it('without clocks (written by an older build) only the parent links count', () => {
    const legacy = (revisionId: string, parentRevisionId?: string): SyncStamp => ({
      revisionId,
      clock: {},
      ...(parentRevisionId ? { parentRevisionId } : {}),
    });
    expect(relate(legacy('r2', 'r1'), legacy('r1'))).toEqual({ kind: 'descends' });
    expect(relate(legacy('r1'), legacy('r2', 'r1'))).toEqual({ kind: 'behind' });
    expect(relate(legacy('r3', 'r1'), legacy('r2', 'r1'))).toEqual({ kind: 'forked', forkRevisionId: 'r1' });
    expect(relate(legacy('r3', 'r2'), legacy('r1'))).toEqual({ kind: 'forked', forkRevisionId: null });
  });
});

describe('deciding a document', () => {
  const x = publish(null, 'd1');
  const later = publish(x, 'd2');

  it.each<[string, LocalDocument | null, RemoteDocument | null, ReturnType<typeof decideDocument>]>([
    ['unchanged on both sides', clean(x), remote(x), { kind: 'none' }],
    ['only the remote changed: taken', clean(x), remote(later), { kind: 'take' }],
    ['only the local side changed: published', edited(x), remote(x), { kind: 'publish' }],
    ['both changed: merged over the base', edited(x), remote(later), { kind: 'merge', baseRevisionId: x.revisionId }],
    ['the remote went back to an older revision: published again', clean(later), remote(x), { kind: 'publish' }],
    ['a new remote document is taken', null, remote(x), { kind: 'take' }],
    ['a document never synced is published, never removed', edited(null), null, { kind: 'publish' }],
    ['a synced document missing remotely needs a look', clean(x), null, { kind: 'gone' }],
    [
      'the remote trashed what was edited here',
      edited(x),
      remote(later, true),
      { kind: 'conflict', reason: CONFLICT_REMOTE_DELETED },
    ],
    ['the remote trashed an unchanged document: taken', clean(x), remote(later, true), { kind: 'take' }],
    [
      'the same id made on both sides with different content',
      edited(null),
      remote(x),
      { kind: 'conflict', reason: CONFLICT_MISSING_BASE },
    ],
  ])('%s', (_name, local, remoteDoc, action) => {
    expect(decideDocument(local, remoteDoc)).toEqual(action);
  });

  it('the remote already holds the local revision: adopted once, then nothing', () => {
    const local = edited(x);
    const published = publicationStamp(local.revisionId, x, 'me');
    expect(decideDocument(local, remote(published))).toEqual({ kind: 'adopt' });
    expect(decideDocument({ ...local, base: published }, remote(published))).toEqual({ kind: 'none' });
  });

  it('the same content made on both sides is one document', () => {
    expect(decideDocument({ ...edited(null), contentHash: 'same' }, remote(x, false, 'same'))).toEqual({ kind: 'take' });
  });

  it('an unchanged local revision that lost a race is merged, not replaced', () => {
    const a = publish(x, 'd1');
    const b = publish(x, 'd2');
    expect(decideDocument(clean(a), remote(b))).toEqual({ kind: 'merge', baseRevisionId: x.revisionId });
  });

  it('a fork without a known ancestor is a conflict', () => {
    const a2 = publish(publish(x, 'd1'), 'd1');
    const b2 = publish(publish(x, 'd2'), 'd2');
    expect(decideDocument(clean(a2), remote(b2))).toEqual({ kind: 'conflict', reason: CONFLICT_MISSING_BASE });
  });
});

describe('publication stamps', () => {
  it('a new revision adds one publication of its device over everything the base held', () => {
    const x = publish(null, 'd1');
    expect(x.clock).toEqual({ d1: 1 });
    expect(x.parentRevisionId).toBeUndefined();
    const b = publish(x, 'd2');
    const merged = publicationStamp('m', mergedBase(b, publish(x, 'd1')), 'd1');
    expect(merged).toEqual({ revisionId: 'm', parentRevisionId: b.revisionId, clock: { d1: 3, d2: 1 } });
  });

  it('publishing the agreed revision again keeps its clock and parent', () => {
    const x = publish(null, 'd1');
    const b = publish(x, 'd2');
    expect(publicationStamp(b.revisionId, b, 'd1')).toEqual(b);
  });
});

describe('deciding a purge', () => {
  const x = publish(null, 'd1');

  it.each<[string, SyncStamp | null, RemoteDocument | null, ReturnType<typeof decidePurge>]>([
    ['never synced: nothing remote to remove', null, remote(x), 'drop'],
    ['the purged revision is the remote one', x, remote(x), 'delete'],
    ['the remote is older than the purged revision', publish(x, 'd1'), remote(x), 'delete'],
    ['already gone from the manifest: only the file is removed', x, null, 'delete'],
    ['the remote moved on: the document stays', x, remote(publish(x, 'd2')), 'cancel'],
  ])('%s', (_name, purged, remoteDoc, action) => {
    expect(decidePurge(purged, remoteDoc)).toBe(action);
  });
});

describe('overwriting the remote on purpose', () => {
  it('gives a revision every device takes, whatever it had', () => {
    const x = publish(null, 'd1');
    const remoteAhead = publish(publish(x, 'd2'), 'd2');
    const local = edited(x);
    const stamp = overwriteStamp(local.revisionId, x, remoteAhead, 'me');
    expect(relate(stamp, remoteAhead)).toEqual({ kind: 'descends' });
    expect(relate(stamp, x)).toEqual({ kind: 'descends' });
  });

  it('keeps the clock of a revision the remote already has', () => {
    const x = publish(null, 'd1');
    expect(overwriteStamp(x.revisionId, x, x, 'me')).toEqual(x);
  });
});
