// Revision history from the copies in the bucket: listed in order with the
// device that made each, read, restored as a new revision, and pruned by the
// retention setting without ever losing the copy of the current revision or
// one a device may still need to merge its edits.
import { describe, expect, it } from 'vitest';
import { isKind, useSyncServer } from './syncFixture';

const startPair = useSyncServer();

describe('revision history', () => {
  it('three edits on two devices give three revisions in order; restoring the first makes a new one', async () => {
    const { a, b } = await startPair();
    await a.write('doc', 'first\n');
    await a.flush();
    await b.syncNow();
    await b.write('doc', 'second\n');
    await b.flush();
    await a.syncNow();
    await a.write('doc', 'third\n');
    await a.flush();

    const [deviceA, deviceB] = [(await a.snapshot()).deviceId, (await b.snapshot()).deviceId];
    const history = await b.call('history', { id: 'doc' });
    expect(history.map((revision) => revision.device)).toEqual([deviceA, deviceB, deviceA]);
    expect(history.map((revision) => revision.current)).toEqual([true, false, false]);
    const texts = [];
    for (const revision of history) texts.push(await b.call('readRevision', { id: 'doc', revision: revision.revision }));
    expect(texts).toEqual(['third\n', 'second\n', 'first\n']);

    await b.syncNow();
    await b.call('restoreRevision', { id: 'doc', revision: history[2]!.revision });
    await b.syncNow();
    await a.syncNow();
    expect(await a.read('doc')).toBe('first\n');
    const after = await a.call('history', { id: 'doc' });
    expect(after).toHaveLength(4);
    expect(after[0]).toMatchObject({ device: deviceB, current: true });
    expect(await a.call('readRevision', { id: 'doc', revision: after[0]!.revision })).toBe('first\n');
  });

  it('pruning keeps what the setting says, the copy of the current revision, and the copy current when a device last published its record', async () => {
    const { a, b, proxyA } = await startPair();
    for (const text of ['one\n', 'two\n', 'three\n', 'four\n']) {
      await a.write('doc', text);
      await a.flush();
    }
    // A newer copy than the current revision's: its flush failed before the manifest.
    await a.write('doc', 'never published\n');
    proxyA.inject(isKind('manifest upload'), Array.from({ length: 6 }, () => ({ kind: 'drop' as const })));
    await expect(a.flush()).rejects.toThrow();
    await a.setSyncEnabled(false);

    const before = await b.call('history', { id: 'doc' });
    expect(before).toHaveLength(5);
    expect(before.findIndex((revision) => revision.current)).toBe(1);

    // A's record went up with its first flush: what it may have based later edits on stays.
    expect(await b.call('prune', { keepLast: 1, keepDays: 0 })).toMatchObject({ deleted: 2, kept: 3, failed: 0 });
    const after = await b.call('history', { id: 'doc' });
    expect(after.map((revision) => revision.revision)).toEqual([before[0]!.revision, before[1]!.revision, before[4]!.revision]);
    expect(await b.call('readRevision', { id: 'doc', revision: before[1]!.revision })).toBe('four\n');

    // The setting in days keeps every recent copy.
    await a.setSyncEnabled(true);
    await a.flush();
    expect(await b.call('prune', { keepLast: 1, keepDays: 30 })).toMatchObject({ deleted: 0 });
  });

  it('pruning after a sync runs once a day, and a device that never pruned is due', async () => {
    const { a, b } = await startPair();
    await a.write('doc', 'one\n');
    await a.flush();
    await b.syncNow();
    // The default retention keeps these young copies; what counts is that it ran, and when.
    expect(await b.call('pruneIfDue', {})).toMatchObject({ deleted: 0, kept: 1, failed: 0 });
    expect(await b.call('pruneIfDue', {})).toBeNull();
    expect(await a.call('pruneIfDue', {})).toMatchObject({ kept: 1 });
  });
});
