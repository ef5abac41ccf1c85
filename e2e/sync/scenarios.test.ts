// Two devices keep the same tree, the same purges and the same documents in
// sequences that used to lose or bring back something: uploads before
// downloads, a purge right after a trash move, changes made while sync was
// off, a crash right after a purge, two devices publishing at once, crossed
// folder moves. Each runs against a service that honours conditional
// uploads and one that ignores them.
import { expect, it } from 'vitest';
import type { DeviceSnapshot } from './deviceProtocol';
import { deviceProfile as deviceProfileOf, type Device } from './devices';
import { converge, inEachServerMode, isKind, type Pair } from './syncFixture';

/** Names of the nodes as paths from the top, sorted: what the tree shows. */
function paths(snapshot: DeviceSnapshot): string[] {
  return snapshot.nodes.map((node) => `${node.path}${node.type === 'folder' ? '/' : ''}`).sort();
}

/** Both devices show the same tree and documents, every node reachable from the top. */
async function expectSameTree(a: Device, b: Device): Promise<string[]> {
  const [sa, sb] = await Promise.all([a.snapshot(), b.snapshot()]);
  expect(paths(sa)).toEqual(paths(sb));
  expect(Object.keys(sa.docs).sort()).toEqual(Object.keys(sb.docs).sort());
  for (const snapshot of [sa, sb]) {
    const ids = new Map(snapshot.nodes.map((node) => [node.id, node]));
    for (const node of snapshot.nodes) {
      const seen = new Set<string>();
      for (let parent = node.parentId; parent !== undefined; parent = ids.get(parent)?.parentId) {
        expect(ids.has(parent) && !seen.has(parent), `${node.name} is unreachable`).toBe(true);
        seen.add(parent);
      }
    }
  }
  return paths(sa);
}

inEachServerMode((startPair) => {
  async function shared(...ids: string[]): Promise<Pair> {
    const pair = await startPair();
    for (const id of ids) await pair.a.write(id, `${id}\n`, id);
    await pair.a.flush();
    await pair.b.syncNow();
    return pair;
  }

  it('a device that uploads twice before it downloads keeps and publishes what the other did', async () => {
    const { a, b } = await shared('shared', 'other');
    await a.write('made-on-a', 'new on A\n', 'Made on A');
    await a.call('rename', { id: 'shared', name: 'Renamed on A' });
    await a.flush();
    // B's own edits go up in two debounced flushes, with no pull in between.
    await b.write('other', 'edited on B\n');
    await b.flush();
    await b.write('other', 'edited on B, again\n');
    await b.flush();
    await converge(a, b);
    const tree = await expectSameTree(a, b);
    expect(tree).toEqual(expect.arrayContaining(['Notes/Made on A', 'Notes/Renamed on A', 'Notes/other']));
    expect(await b.read('made-on-a')).toBe('new on A\n');
  });

  it('a document trashed and purged before the next upload stays gone on both, and leaves the bucket', async () => {
    const { a, b } = await shared('doc', 'kept');
    await a.call('trash', { id: 'doc' });
    await a.call('purge', { id: 'doc' });
    await a.flush();
    await b.write('kept', 'B keeps working\n');
    await b.flush();
    await converge(a, b);
    for (const device of [a, b]) expect((await device.snapshot()).docs.doc).toBeUndefined();
    await expectSameTree(a, b);
    expect((await a.call('listKeys', { under: '' })).filter((key) => /\/(docs|trash)\/d_doc\.enc$/.test(key))).toEqual([]);
  });

  it('a trash move whose deletion of the old remote file fails brings nothing back, and the file goes later', async () => {
    const { a, b, proxyA } = await shared('doc');
    proxyA.inject((request) => request.method === 'DELETE', Array.from({ length: 12 }, () => ({ kind: 'status' as const, status: 500, code: 'InternalError' })));
    await a.call('trash', { id: 'doc' });
    await a.flush();
    await b.syncNow();
    expect((await b.snapshot()).docs.doc).toMatchObject({ deleted: true });
    await a.call('purge', { id: 'doc' });
    await a.flush().catch(() => {});
    await converge(a, b);
    for (const device of [a, b]) expect((await device.snapshot()).docs.doc).toBeUndefined();
    proxyA.fault = { kind: 'pass' };
    await a.write('later', 'a later edit\n');
    await a.flush();
    expect((await a.call('listKeys', { under: '' })).filter((key) => key.includes('d_doc.enc'))).toEqual([]);
  });

  it('what changed while cloud sync was off reaches the other device once it is on: purges, folders, renames', async () => {
    const { a, b } = await shared('purged', 'renamed', 'moved');
    await b.setSyncEnabled(false);
    await b.call('purge', { id: 'purged' });
    await b.call('makeFolder', { id: 'folder-b', name: 'Folder made offline' });
    await b.call('rename', { id: 'renamed', name: 'Renamed offline' });
    await b.call('move', { id: 'moved', parentId: 'folder-b' });
    await b.setSyncEnabled(true);
    await converge(a, b);
    await converge(a, b);
    const tree = await expectSameTree(a, b);
    expect(tree).toEqual(['Notes/', 'Notes/Folder made offline/', 'Notes/Folder made offline/moved', 'Notes/Renamed offline']);
    for (const device of [a, b]) expect((await device.snapshot()).docs.purged).toBeUndefined();
  });

  it('a purge followed by a crash before the manifest was saved stays a purge after the restart', async () => {
    const { a, b } = await shared('doc', 'other');
    await a.call('purge', { id: 'doc' });
    await a.call('crash', {});
    await a.call('restart', {});
    expect((await a.snapshot()).docs.doc).toBeUndefined();
    await converge(a, b);
    for (const device of [a, b]) expect((await device.snapshot()).docs.doc).toBeUndefined();
    await expectSameTree(a, b);
  });

  // A crash after a pulled file landed and before its entry did: after the restart the other device
  // changes the same line again, which only merges cleanly if the restart knows what it had taken.
  const LINES = 'one\ntwo\nthree\nfour\nfive\n';
  it.each<[string, string, string]>([
    ['a revision moving in', 'rename', LINES],
    ['a merge being written', 'writeBinaryBase64', LINES.replace('five', 'five, from B')],
  ])('a crash after the file of %s landed, before its entry did, leaves no false edit and no conflict', async (_name, operation, bText) => {
    const { a, b } = await shared('doc');
    await a.write('doc', LINES);
    await a.flush();
    await b.syncNow();
    // B edits a line of its own (or nothing) before it takes A's next change.
    if (bText !== LINES) await b.write('doc', bText);
    await a.write('doc', LINES.replace('one', 'one, from A'));
    await a.flush();
    await b.call('crashAfterHostCall', { during: 'pull', area: 'vault', operation, target: 'docs/d_doc.enc' });
    await a.write('doc', LINES.replace('one', 'one, from A again'));
    await a.flush();
    await b.call('restart', {});
    await converge(a, b);
    const expected = bText.replace('one', 'one, from A again');
    for (const device of [a, b]) {
      expect(await device.read('doc')).toBe(expected);
      expect((await device.snapshot()).conflicts).toEqual([]);
    }
  });

  it('a crash after the manifest of a publication landed, before it was recorded, then the other device builds on it: no conflict', async () => {
    const { a, b } = await shared('doc');
    await a.write('doc', LINES);
    await a.flush();
    await b.syncNow();
    await a.write('doc', LINES.replace('one', 'one, from A'));
    await a.call('crashAfterHostCall', { during: 'flush', area: 's3', operation: 'uploadVaultFile', target: '/manifest.enc' });
    await a.call('restart', {});
    // A goes on from what it published; B changes the same line again before A hears of anything.
    await a.write('doc', LINES.replace('one', 'one, from A').replace('five', 'five, from A'));
    await b.syncNow();
    expect(await b.read('doc')).toBe(LINES.replace('one', 'one, from A'));
    await b.write('doc', LINES.replace('one', 'one, from A, then B'));
    await b.flush();
    await converge(a, b);
    for (const device of [a, b]) {
      expect(await device.read('doc')).toBe(LINES.replace('one', 'one, from A, then B').replace('five', 'five, from A'));
      expect((await device.snapshot()).conflicts).toEqual([]);
    }
  });

  it('two devices publishing at once: the stale manifest that lands last reverts nothing', async () => {
    const { a, b, proxyB } = await shared('doc', 'purge-me', 'on-b');
    await a.call('rename', { id: 'doc', name: 'Renamed on A' });
    await a.call('makeFolder', { id: 'folder-a', name: 'Folder from A' });
    await a.call('purge', { id: 'purge-me' });
    await b.write('on-b', 'edited on B\n');
    // B reads the remote before A publishes, and its manifest lands after A's whole flush.
    const held = proxyB.hold(isKind('manifest upload'));
    const flushB = b.flush();
    const request = await held;
    await a.flush();
    request.release();
    await flushB.catch(() => {});
    await converge(a, b);
    const tree = await expectSameTree(a, b);
    expect(tree).toEqual(expect.arrayContaining(['Notes/Renamed on A', 'Notes/Folder from A/']));
    for (const device of [a, b]) {
      expect((await device.snapshot()).docs['purge-me']).toBeUndefined();
      expect(await device.read('on-b')).toBe('edited on B\n');
    }
  });

  it('a device that joins takes the whole tree, empty folders included, and removes nothing', async () => {
    const { a, b } = await startPair();
    await a.call('makeFolder', { id: 'empty', name: 'Empty folder' });
    await a.write('doc', 'text\n', 'Doc');
    await a.flush();
    await b.syncNow();
    await b.syncNow();
    await a.syncNow();
    expect(await expectSameTree(a, b)).toEqual(['Notes/', 'Notes/Doc', 'Notes/Empty folder/']);
  });

  it('an upload whose answer was lost (the manifest landed, this device never heard) is built on, not taken for a conflict', async () => {
    const { a, b, proxyA } = await shared('doc');
    await a.write('doc', 'doc\nfirst edit on A\n');
    let cut = true;
    // Each attempt reaches the bucket, and its answer is cut short.
    proxyA.inject((request) => cut && isKind('manifest upload')(request), Array.from({ length: 50 }, () => ({ kind: 'truncate' as const })));
    await a.flush().catch(() => {});
    cut = false;
    await a.write('doc', 'doc\nsecond edit on A\n');
    // B edits what it holds (it may have taken A's first edit meanwhile, by a flush of its own).
    await b.write('doc', `edited on B\n${await b.read('doc')}`);
    await converge(a, b);
    for (const device of [a, b]) {
      expect(await device.read('doc')).toBe('edited on B\ndoc\nsecond edit on A\n');
      expect((await device.snapshot()).conflicts).toEqual([]);
    }
  });

  it('crossed folder moves leave no cycle: both folders and their documents stay reachable, the same on both', async () => {
    const pair = await startPair();
    const { a, b } = pair;
    await a.call('makeFolder', { id: 'f1', name: 'F1' });
    await a.call('makeFolder', { id: 'f2', name: 'F2' });
    await a.write('in-f1', 'one\n', 'In F1');
    await a.call('move', { id: 'in-f1', parentId: 'f1' });
    await a.flush();
    await b.syncNow();
    await a.call('move', { id: 'f1', parentId: 'f2' });
    await b.call('move', { id: 'f2', parentId: 'f1' });
    await a.flush();
    await b.flush();
    await converge(a, b);
    const tree = await expectSameTree(a, b);
    expect(tree.filter((path) => path.includes('F1') || path.includes('F2'))).toHaveLength(3);
    expect(tree.some((path) => path.endsWith('In F1'))).toBe(true);
  });

  it('a revision copy that another device may still merge on is not pruned', async () => {
    const { a, b } = await shared('doc');
    // B goes offline on the first revision and edits there.
    await b.setSyncEnabled(false);
    await b.write('doc', 'edited offline on B\ndoc\n');
    for (const text of ['two\n', 'three\n', 'four\n']) {
      await a.write('doc', `doc\n${text}`);
      await a.flush();
    }
    await a.call('prune', { keepLast: 1, keepDays: 0 });
    await b.setSyncEnabled(true);
    await converge(a, b);
    expect(await a.read('doc')).toBe('edited offline on B\ndoc\nfour\n');
    expect((await b.snapshot()).conflicts).toEqual([]);
  });

  it('a restore takes the revision the manifest names, not a newer file whose manifest never landed', async () => {
    const { a, b, proxyA, vault } = await shared('doc');
    await a.write('doc', 'doc\npublished\n');
    await a.flush();
    await a.write('doc', 'doc\nnever named by a manifest\n');
    let outage = true;
    proxyA.inject((request) => outage && isKind('manifest upload')(request), Array.from({ length: 50 }, () => ({ kind: 'drop' as const })));
    await a.flush().catch(() => {});
    await a.setSyncEnabled(false);
    await b.call('close', {});
    await b.call('restore', { s3: { ...deviceProfileOf(proxyA.endpoint) }, vaultId: vault.vaultId, masterKeyHex: vault.masterKeyHex });
    await b.syncNow();
    expect(await b.read('doc')).toBe('doc\npublished\n');
    // Only now may A's manifest land: an attempt still under way would have raced the restore.
    outage = false;
    await a.setSyncEnabled(true);
    await converge(a, b);
    expect(await b.read('doc')).toBe('doc\nnever named by a manifest\n');
  });

  it('a conflict is still there after a restart, before any sync; keeping the other side keeps this side in the history', async () => {
    const { a, b } = await shared('doc');
    await a.write('doc', 'doc\nfrom A\n');
    await b.write('doc', 'doc\nfrom B\n');
    await a.flush();
    await b.syncNow();
    expect((await b.snapshot()).conflicts).toMatchObject([{ docId: 'doc', reason: 'Automatic three-way merge failed' }]);
    // Restarted with cloud sync off: what it shows comes from what it stored, not from a new sync.
    await b.call('crash', {});
    await b.call('restart', { syncEnabled: false });
    expect((await b.snapshot()).conflicts).toMatchObject([{ docId: 'doc', localContent: 'doc\nfrom B\n', remoteContent: 'doc\nfrom A\n' }]);
    await b.setSyncEnabled(true);
    await b.call('resolve', { id: 'doc', choice: 'remote' });
    await converge(a, b);
    expect(await b.read('doc')).toBe('doc\nfrom A\n');
    // B's side is not gone: a revision of the history, and a dropped version on B.
    const texts = [];
    for (const revision of await b.call('history', { id: 'doc' })) texts.push(await b.call('readRevision', { id: 'doc', revision: revision.revision }));
    expect(texts).toContain('doc\nfrom B\n');
    expect((await b.snapshot()).dropped).toMatchObject([{ key: 'doc', kind: 'document', value: 'doc\nfrom B\n' }]);
  });

  it('a password change on one device (a new vault.json) is taken by the other, and the previous file is kept', async () => {
    const { a, b } = await shared('doc');
    const config = JSON.parse((await a.call('readText', { path: 'vault.json' }))!) as { kdf: { salt: string } };
    config.kdf.salt = 'ff'.repeat(16);
    const changed = JSON.stringify(config, null, 2);
    await a.call('writeText', { path: 'vault.json', text: changed });
    await a.flush();
    await b.syncNow();
    expect(await b.call('readText', { path: 'vault.json' })).toBe(changed);
    const backups = await b.call('listVaultFiles', { under: 'backups' });
    expect(backups.some((path) => /^backups\/vault-\d+\.json$/.test(path))).toBe(true);
  });

  it('a vault.json in the bucket that names another vault is not taken', async () => {
    const { a, b } = await shared('doc');
    const before = await b.call('readText', { path: 'vault.json' });
    const config = JSON.parse((await a.call('readText', { path: 'vault.json' }))!) as { vaultId: string };
    config.vaultId = 'someone-else';
    await a.call('writeText', { path: 'vault.json', text: JSON.stringify(config, null, 2) });
    await a.flush();
    await b.syncNow();
    expect(await b.call('readText', { path: 'vault.json' })).toBe(before);
  });
});
