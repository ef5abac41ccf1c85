// Two devices on one vault through s3rver: edits merge, conflicts settle,
// racing flushes lose nothing, and nothing is removed that the other side
// did not delete.
import { describe, expect, it } from 'vitest';
import { testItem } from '../../web/workspace/testing/workspaceFactories';
import type { SeenRequest } from '../s3/faultProxy';
import type { Device } from './devices';
import { converge, inEachServerMode, isKind, type Pair, type RequestKind } from './syncFixture';

inEachServerMode((startPair) => {

  const BASE = 'alpha\nbravo\ncharlie\ndelta\necho\n';

  /** Two devices that both hold BASE under each of `ids`: written and flushed on A, pulled by B. */
  async function pairSharing(...ids: string[]): Promise<Pair> {
    const pair = await startPair();
    for (const id of ids) await pair.a.write(id, BASE);
    await pair.a.flush();
    await pair.b.syncNow();
    return pair;
  }

  /** A's flush held at the first request `holdAt` matches until B's whole flush is done, then let go. */
  async function flushAOverB({ a, b, proxyA }: Pick<Pair, 'a' | 'b' | 'proxyA'>, holdAt: (request: SeenRequest) => boolean): Promise<void> {
    const held = proxyA.hold(holdAt);
    const flushA = a.flush();
    const request = await held;
    await b.flush();
    request.release();
    await flushA;
  }

  describe('edits on both devices', () => {
    it('edits to different lines merge on both', async () => {
      const { a, b } = await pairSharing('doc');
      await a.write('doc', BASE.replace('alpha', 'ALPHA'));
      await b.write('doc', BASE.replace('echo', 'ECHO'));
      await a.flush();
      await converge(a, b);
      const merged = 'ALPHA\nbravo\ncharlie\ndelta\nECHO\n';
      expect(await a.read('doc')).toBe(merged);
      expect(await b.read('doc')).toBe(merged);
      expect((await a.snapshot()).conflicts).toEqual([]);
    });

    it('an editor document edited in different paragraphs merges on both, without a conflict', async () => {
      const paragraph = (text: string) => ({ type: 'paragraph', content: [{ type: 'text', text }] });
      const doc = (...texts: string[]) => JSON.stringify({ type: 'doc', content: texts.map(paragraph) });
      const { a, b } = await startPair();
      await a.write('doc', doc('first', 'second', 'third'));
      await a.flush();
      await b.syncNow();
      await a.write('doc', doc('first, by A', 'second', 'third'));
      await b.write('doc', doc('first', 'second', 'third, by B'));
      await a.flush();
      await converge(a, b);
      for (const device of [a, b]) {
        const merged = JSON.parse(await device.read('doc')) as { content: { content: { text: string }[] }[] };
        expect(merged.content.map((block) => block.content[0]!.text)).toEqual(['first, by A', 'second', 'third, by B']);
        expect((await device.snapshot()).conflicts).toEqual([]);
      }
    });

    it('an edit made while a pull merges the document is not written over by the merge', async () => {
      const { a, b } = await pairSharing('shared');
      await a.write('shared', BASE.replace('alpha', 'A'));
      await a.flush();
      await b.write('shared', BASE.replace('echo', 'B'));
      await b.call('pullWhileEditing', { id: 'shared', content: BASE.replace('echo', 'B').replace('charlie', 'B again') });
      await converge(a, b);
      for (const device of [a, b]) {
        expect(await device.read('shared')).toBe(BASE.replace('alpha', 'A').replace('charlie', 'B again').replace('echo', 'B'));
        expect((await device.snapshot()).conflicts).toEqual([]);
      }
    });

    it('the same line changed on both is a conflict that either choice settles', async () => {
      const { a, b } = await pairSharing('keep-local', 'take-remote');
      for (const id of ['keep-local', 'take-remote']) {
        await a.write(id, BASE.replace('charlie', 'from A'));
        await b.write(id, BASE.replace('charlie', 'from B'));
      }
      await a.flush();
      await b.syncNow();

      const conflicts = (await b.snapshot()).conflicts;
      expect(conflicts.map((conflict) => [conflict.docId, conflict.reason]).sort()).toEqual([
        ['keep-local', 'Automatic three-way merge failed'],
        ['take-remote', 'Automatic three-way merge failed'],
      ]);
      expect(conflicts[0]).toMatchObject({
        localContent: expect.stringContaining('from B'),
        remoteContent: expect.stringContaining('from A'),
      });

      await b.call('resolve', { id: 'keep-local', choice: 'local' });
      await b.call('resolve', { id: 'take-remote', choice: 'remote' });
      await converge(a, b);
      for (const device of [a, b]) {
        expect(await device.read('keep-local')).toBe(BASE.replace('charlie', 'from B'));
        expect(await device.read('take-remote')).toBe(BASE.replace('charlie', 'from A'));
        expect((await device.snapshot()).conflicts).toEqual([]);
      }
    });
  });

  describe('both devices flush at once from the same revision', () => {
    const steps: RequestKind[] = ['revision copy upload', 'document upload', 'manifest upload', 'manifest download'];

    it.each(steps)('device A held before its %s until B has flushed: no edit lost', async (step) => {
      const { a, b, proxyA } = await pairSharing('doc');
      await a.write('doc', BASE.replace('bravo', 'BRAVO'));
      await b.write('doc', BASE.replace('delta', 'DELTA'));

      // The read-back is the second manifest download of A's flush; every other step the first of its kind.
      let seen = 0;
      await flushAOverB({ a, b, proxyA }, (request) => isKind(step)(request) && (step !== 'manifest download' || ++seen === 2));

      await converge(a, b);
      const merged = BASE.replace('bravo', 'BRAVO').replace('delta', 'DELTA');
      expect(await a.read('doc')).toBe(merged);
      expect(await b.read('doc')).toBe(merged);
    });

    it('both flushing with no order imposed lose nothing either', async () => {
      const { a, b } = await pairSharing('doc');
      await a.write('doc', BASE.replace('alpha', 'A1'));
      await b.write('doc', BASE.replace('echo', 'B1'));
      await Promise.all([a.flush(), b.flush()]);
      await converge(a, b);
      expect(await a.read('doc')).toBe(BASE.replace('alpha', 'A1').replace('echo', 'B1'));
    });

    it('the lost race is found even when the winner edited again before the loser pulled', async () => {
      const { a, b, proxyA } = await pairSharing('doc');
      await a.write('doc', BASE.replace('alpha', 'from A'));
      await b.write('doc', BASE.replace('echo', 'from B'));

      // A's manifest lands after B's whole flush: it overwrites B's, or the service refuses it where it honours conditions.
      await flushAOverB({ a, b, proxyA }, isKind('manifest upload'));
      // A publishes once more on top before B looks again.
      // Edited on top of what A holds now: its own text, or the merge when the service refused its stale upload.
      await a.write('doc', (await a.read('doc')).replace('charlie', 'again A'));
      await a.flush();

      await converge(a, b);
      const merged = 'from A\nbravo\nagain A\ndelta\nfrom B\n';
      expect(await a.read('doc')).toBe(merged);
      expect(await b.read('doc')).toBe(merged);
    });
  });

  describe('the workspace', () => {
    const item = (id: string, name: string) =>
      testItem(id, 'account', { name, templateId: 'account', fields: { note: `${name} note` }, createdAt: Number(id.replace(/\D/g, '')) || 1 });
    const workspace = (...items: ReturnType<typeof item>[]) =>
      ({ schemaVersion: 3, projects: [], personalItems: items, projectItems: {}, projectDocumentLinks: [], customTemplates: [] }) as never;
    const names = async (device: Pair['a']) => ((await device.call('readWorkspace', {})) as { personalItems: { name: string }[] }).personalItems.map((entry) => entry.name);

    async function sharedWorkspace(): Promise<Pair> {
      const pair = await startPair();
      await pair.a.call('writeWorkspace', { data: workspace(item('i1', 'one'), item('i2', 'two')) });
      await pair.a.flush();
      await pair.b.syncNow();
      return pair;
    }

    it('records changed on each device merge record by record, with no conflict', async () => {
      const { a, b } = await sharedWorkspace();
      await a.call('writeWorkspace', { data: workspace(item('i1', 'one by A'), item('i2', 'two')) });
      await b.call('writeWorkspace', { data: workspace(item('i1', 'one'), item('i2', 'two by B'), item('i3', 'three by B')) });
      await a.flush();
      await b.flush();
      await converge(a, b);
      for (const device of [a, b]) {
        expect(await names(device)).toEqual(['one by A', 'two by B', 'three by B']);
        expect((await device.snapshot()).conflicts).toEqual([]);
      }
    });

    it('a save of the workspace that lands while a pull writes it is kept, and so is what the pull brought', async () => {
      const { a, b } = await sharedWorkspace();
      await a.call('writeWorkspace', { data: workspace(item('i1', 'one'), item('i2', 'two'), item('i3', 'three by A')) });
      await a.flush();
      // B's user adds a record to the workspace as B holds it, saved just as B's pull checks the file to write A's record in.
      await b.call('pullWhileSavingWorkspace', { data: workspace(item('i1', 'one'), item('i2', 'two'), item('i4', 'four by B')) });
      await converge(a, b);
      for (const device of [a, b]) {
        expect(await names(device)).toEqual(['one', 'two', 'three by A', 'four by B']);
        expect((await device.snapshot()).conflicts).toEqual([]);
      }
    });

    it('the first save of a workspace that lands while a pull writes the first one removes none of the records the pull brought', async () => {
      const { a, b } = await startPair();
      await a.call('writeWorkspace', { data: workspace(item('i1', 'one by A'), item('i2', 'two by A')) });
      await a.flush();
      await b.call('pullWhileSavingWorkspace', { data: workspace(item('i3', 'three by B')) });
      await converge(a, b);
      for (const device of [a, b]) expect(await names(device)).toEqual(['one by A', 'two by A', 'three by B']);
    });

    it('a crash right after a pull wrote the workspace makes no record of the other device a change of this one', async () => {
      const { a, b } = await sharedWorkspace();
      await a.call('writeWorkspace', { data: workspace(item('i1', 'one'), item('i2', 'two'), item('i3', 'three by A')) });
      await a.flush();
      await b.call('crashAfterHostCall', { during: 'pull', area: 'vault', operation: 'writeText', target: 'dev-workspace/workspace.enc' });
      await b.call('restart', {});
      await a.call('writeWorkspace', { data: workspace(item('i1', 'one'), item('i2', 'two'), item('i3', 'three, renamed by A')) });
      await a.flush();
      await converge(a, b);
      for (const device of [a, b]) {
        expect(await names(device)).toEqual(['one', 'two', 'three, renamed by A']);
        expect((await device.snapshot()).conflicts).toEqual([]);
      }
    });

    it('what this device deleted stays in its trash when sync writes the records the other device changed', async () => {
      const { a, b } = await sharedWorkspace();
      const deleted = { ...item('i9', 'deleted on A'), projectId: null };
      const trash = [{ id: 'i9', kind: 'item', deletedAt: 5, item: deleted }];
      await a.call('writeWorkspace', { data: { ...(workspace(item('i1', 'one'), item('i2', 'two')) as object), trash } as never });
      await a.flush();
      await b.syncNow();
      await b.call('writeWorkspace', { data: workspace(item('i1', 'one'), item('i2', 'two by B')) });
      await b.flush();
      await a.syncNow();
      expect(await names(a)).toEqual(['one', 'two by B']);
      expect(((await a.call('readWorkspace', {})) as { trash?: unknown }).trash).toEqual(trash);
    });

    it('the same record changed on both is a conflict shown on both; choosing a version settles it everywhere', async () => {
      const { a, b } = await sharedWorkspace();
      await a.call('writeWorkspace', { data: workspace(item('i1', 'from A'), item('i2', 'two')) });
      await b.call('writeWorkspace', { data: workspace(item('i1', 'from B'), item('i2', 'two, also B')) });
      await a.flush();
      await converge(a, b);
      for (const device of [a, b]) {
        const conflicts = (await device.snapshot()).conflicts;
        expect(conflicts).toMatchObject([{ kind: 'workspace', docId: 'item:i1' }]);
        expect(await names(device)).toContain('two, also B');
      }
      const conflict = (await a.snapshot()).conflicts[0]!;
      const fromA = conflict.record!.versions.findIndex((version) => (version.value as { name: string }).name === 'from A');
      await a.call('resolve', { id: 'item:i1', choice: fromA });
      await converge(a, b);
      for (const device of [a, b]) {
        expect((await device.snapshot()).conflicts).toEqual([]);
        expect(await names(device)).toEqual(['from A', 'two, also B']);
      }
    });

    it('records made on a device before its first sync join the others, and it removes none of theirs', async () => {
      const { a, b } = await startPair();
      await a.call('writeWorkspace', { data: workspace(item('i1', 'from A')) });
      await a.flush();
      await b.call('writeWorkspace', { data: workspace(item('i2', 'from B')) });
      await converge(a, b);
      for (const device of [a, b]) expect(await names(device)).toEqual(['from A', 'from B']);
    });

    it('a project selection stays on its device and causes no sync traffic', async () => {
      const { a, proxyA } = await sharedWorkspace();
      const before = proxyA.seen.length;
      await a.call('writeText', { path: 'dev-workspace/meta.json', text: '{"projects":[],"recentProjectIds":["p1"]}\n' });
      await a.flush();
      expect(proxyA.seen.slice(before).filter((request) => request.method !== 'GET')).toEqual([]);
    });
  });

  describe('documents only one side has', () => {
    it('a document made on one device while the other flushes without pulling survives on both', async () => {
      const { a, b, proxyA } = await pairSharing('shared');
      await a.write('shared', BASE.replace('alpha', 'A'));
      await b.write('new-on-b', 'made on B\n', 'New on B');

      await flushAOverB({ a, b, proxyA }, isKind('manifest upload'));

      await converge(a, b);
      for (const device of [a, b]) {
        expect(await device.read('new-on-b')).toBe('made on B\n');
        expect((await device.snapshot()).nodes.map((node) => node.name)).toContain('New on B');
      }
    });

    it('documents made while sync was off are uploaded when it is switched on, never deleted', async () => {
      const { a, b } = await pairSharing('synced');
      await b.setSyncEnabled(false);
      await b.write('offline-1', 'written offline\n', 'Offline one');
      await b.write('offline-2', 'also offline\n', 'Offline two');
      await b.flush();
      await b.pull();
      expect(Object.keys((await b.snapshot()).docs).sort()).toEqual(['offline-1', 'offline-2', 'synced']);

      await b.setSyncEnabled(true);
      await b.pull();
      expect(await b.read('offline-1')).toBe('written offline\n');
      await converge(a, b);
      expect(await a.read('offline-1')).toBe('written offline\n');
      expect(await a.read('offline-2')).toBe('also offline\n');
      expect(await b.read('synced')).toBe(BASE);
    });

    it('a document the other device purged goes here too, unless it was edited here', async () => {
      const { a, b } = await pairSharing('untouched', 'edited');
      await a.call('purge', { id: 'untouched' });
      await a.call('purge', { id: 'edited' });
      await a.flush();
      await b.write('edited', BASE.replace('alpha', 'kept'));
      await b.syncNow();

      const snapshot = await b.snapshot();
      expect(snapshot.docs.untouched).toBeUndefined();
      expect(snapshot.docs.edited).toBeDefined();
      expect(snapshot.conflicts).toMatchObject([
        { docId: 'edited', reason: 'Remote deleted while local document has edits', remoteContent: '' },
      ]);
    });

    it('a purge here does not delete a document the other device changed since', async () => {
      const { a, b } = await pairSharing('doc');
      await b.write('doc', BASE.replace('alpha', 'edited on B'));
      await b.flush();
      await a.call('purge', { id: 'doc' });
      await a.flush();
      expect(await a.call('remoteEntry', { id: 'doc' })).not.toBeNull();
      await converge(a, b);
      expect(await a.read('doc')).toBe(BASE.replace('alpha', 'edited on B'));
    });

    it('moving an edited document to the trash on the other device is a conflict', async () => {
      const { a, b } = await pairSharing('doc');
      await a.call('trash', { id: 'doc' });
      await a.flush();
      await b.write('doc', BASE.replace('alpha', 'edited on B'));
      await b.syncNow();
      expect((await b.snapshot()).conflicts).toMatchObject([
        { docId: 'doc', reason: 'Remote deleted while local document has edits' },
      ]);

      // Keeping the local side brings the document back out of the trash on both.
      await b.call('resolve', { id: 'doc', choice: 'local' });
      await converge(a, b);
      const entry = (await a.snapshot()).docs.doc!;
      expect(entry.deleted).toBe(false);
      expect(entry.file).toBe('docs/d_doc.enc');
      expect(await a.read('doc')).toBe(BASE.replace('alpha', 'edited on B'));
    });
  });

  describe('attachments', () => {
    it('a sealed image added on one device opens on the other, and both add theirs while apart', async () => {
      const { a, b } = await startPair();
      const onA = await a.call('addAttachment', { text: 'image bytes made on A' });
      await a.flush();
      await b.syncNow();
      expect(await b.call('readAttachment', { id: onA })).toBe('image bytes made on A');

      // Both add one before either syncs again: the manifests' asset lists join, every file reaches both.
      const secondOnA = await a.call('addAttachment', { text: 'second image of A' });
      const onB = await b.call('addAttachment', { text: 'image bytes made on B' });
      await b.flush();
      await a.flush();
      await converge(a, b);
      for (const device of [a, b]) {
        expect(await device.call('readAttachment', { id: onB })).toBe('image bytes made on B');
        expect(await device.call('readAttachment', { id: secondOnA })).toBe('second image of A');
      }
      const keys = await a.call('listKeys', { under: 'assets/' });
      expect(keys.map((key) => key.slice(key.indexOf('assets/')))).toEqual(
        [onA, secondOnA, onB].map((id) => `assets/a_${id}.enc`).sort(),
      );
    });

    const image = (id: string) => `<p>shot</p><img src="zarel-attachment:${id}">`;
    const assetFiles = (...ids: string[]) => ids.map((id) => `assets/a_${id}.enc`).sort();
    const bucketAssets = async (device: Device) =>
      (await device.call('listKeys', { under: 'assets/' })).map((key) => key.slice(key.indexOf('assets/'))).sort();

    it('a purge takes the images only the purged document showed off both devices and the bucket, and a shared one stays', async () => {
      const { a, b } = await startPair();
      const own = await a.call('addAttachment', { text: 'only in the purged document' });
      const shared = await a.call('addAttachment', { text: 'in both documents' });
      await a.write('purged', image(own) + image(shared));
      await a.write('other', image(shared));
      await a.flush();
      await b.syncNow();
      expect(await b.call('readAttachment', { id: own })).toBe('only in the purged document');

      // Purged while sync is off: the removal waits for it.
      await a.setSyncEnabled(false);
      await a.call('purge', { id: 'purged' });
      await a.setSyncEnabled(true);
      await a.flush();
      await converge(a, b);
      // Later rounds of either device bring nothing back.
      await converge(a, b);
      expect(await bucketAssets(a)).toEqual(assetFiles(shared));
      for (const device of [a, b]) {
        expect(await device.call('listVaultFiles', { under: 'assets' })).toEqual(assetFiles(shared));
        expect(await device.call('readAttachment', { id: own })).toBeNull();
        expect(await device.call('readAttachment', { id: shared })).toBe('in both documents');
      }

      await b.call('purge', { id: 'other' });
      await b.flush();
      await converge(a, b);
      expect(await bucketAssets(a)).toEqual([]);
      for (const device of [a, b]) expect(await device.call('listVaultFiles', { under: 'assets' })).toEqual([]);
    });

    it('an image a purge removed comes back from the device where a document still shows it', async () => {
      const { a, b } = await startPair();
      const id = await a.call('addAttachment', { text: 'pasted again on B' });
      await a.write('doc', image(id));
      await a.flush();
      await b.syncNow();
      // B pastes the image into a document of its own while A purges the only one A knows.
      await b.write('copy', `<p>mine</p>${image(id)}`);
      await a.call('purge', { id: 'doc' });
      await a.flush();
      expect(await bucketAssets(a)).toEqual([]);
      await b.flush();
      await converge(a, b);
      await converge(a, b);
      expect(await bucketAssets(a)).toEqual(assetFiles(id));
      for (const device of [a, b]) {
        expect(await device.read('copy')).toContain(id);
        expect(await device.call('readAttachment', { id })).toBe('pasted again on B');
      }
    });
  });
});
