// The whole vault at once: "local overwrites cloud" and "cloud overwrites
// local", with progress, partial results that name the files that failed,
// and revision copies left in the bucket.
import { describe, expect, it } from 'vitest';
import type { SeenRequest } from '../s3/faultProxy';
import { converge, keyOf, useSyncServer } from './syncFixture';

const startPair = useSyncServer();

const WORKSPACE = {
  schemaVersion: 3,
  projects: [{ id: 'p1', name: 'Project', affiliation: '', projectType: 'personal', tags: [], description: '', archived: false, createdAt: 1, updatedAt: 1 }],
  personalItems: [],
  projectItems: { p1: [] },
  projectDocumentLinks: [],
  customTemplates: [],
  trash: [],
} as never;
const failing = { kind: 'status' as const, status: 500, code: 'InternalError' };
const always = Array.from({ length: 12 }, () => failing);

const touches = (fragment: string) => (request: SeenRequest) => keyOf(request).includes(fragment);

describe('whole-vault transfers', () => {
  it('one device uploads everything and the other downloads it over its own, copies stay in the bucket', async () => {
    const { a, b } = await startPair();
    await a.write('one', 'first\n', 'One');
    await a.write('two', 'second\n', 'Two');
    await a.write('gone', 'to the trash\n', 'Gone');
    await a.call('trash', { id: 'gone' });
    await a.call('writeWorkspace', { data: WORKSPACE });
    await b.write('only-on-b', 'replaced by the cloud\n', 'Only on B');

    const upload = await a.call('uploadAll', {});
    expect(upload.partial).toBe(false);
    expect(upload.report.failed).toEqual([]);
    const last = upload.progress.at(-1)!;
    expect(last).toMatchObject({ phase: 'finalizing', current: last.total, path: 'manifest.enc' });
    const copies = await a.call('listKeys', { under: 'versions/' });
    expect(copies).toHaveLength(3);

    const download = await b.call('downloadAll', {});
    expect(download.partial).toBe(false);
    expect(download.progress.every((step) => step.phase === 'downloading')).toBe(true);
    expect(await b.read('one')).toBe('first\n');
    expect(await b.read('two')).toBe('second\n');
    const onB = await b.snapshot();
    expect(onB.docs.gone).toMatchObject({ deleted: true, file: 'trash/d_gone.enc' });
    expect(onB.docs['only-on-b']).toBeUndefined();
    expect(onB.nodes.map((node) => node.name).sort()).toEqual(['Gone', 'Notes', 'One', 'Two']);
    expect(await b.call('readWorkspace', {})).toEqual(WORKSPACE);
    expect(await b.call('listKeys', { under: 'versions/' })).toEqual(copies);

    // Both now agree: an edit on either one syncs as usual.
    await b.write('one', 'first\nand more\n');
    await converge(a, b);
    expect(await a.read('one')).toBe('first\nand more\n');
  });

  it('an upload over newer remote edits wins on every device', async () => {
    const { a, b } = await startPair();
    await a.write('doc', 'base\n');
    await a.flush();
    await b.syncNow();
    await b.write('doc', 'edited on B\n');
    await b.flush();
    await a.write('doc', 'kept from A\n');
    expect((await a.call('uploadAll', {})).partial).toBe(false);
    await converge(a, b);
    expect(await b.read('doc')).toBe('kept from A\n');
    expect((await b.snapshot()).conflicts).toEqual([]);
  });

  it('an upload that fails for one file says so and keeps the remote entry of that document', async () => {
    const { a, b, proxyA } = await startPair();
    await a.write('one', 'first\n');
    await a.write('two', 'second\n');
    await a.flush();
    await b.syncNow();
    const published = await a.call('remoteEntry', { id: 'two' });
    await a.write('one', 'first, again\n');
    await a.write('two', 'second, again\n');

    proxyA.inject(touches('d_two.enc'), always);
    const upload = await a.call('uploadAll', {});
    expect(upload.partial).toBe(true);
    expect(upload.report.failed.map((file) => file.path)).toEqual(['docs/d_two.enc']);
    expect(upload.report.transferred).toBe(upload.report.total - 1);
    expect(await a.call('remoteEntry', { id: 'two' })).toMatchObject({ revisionId: published!.revisionId });

    await b.syncNow();
    expect(await b.read('one')).toBe('first, again\n');
    expect(await b.read('two')).toBe('second\n');
  });

  it('a download that fails for one file says so and keeps the local version of it', async () => {
    const { a, b, proxyB } = await startPair();
    await a.write('one', 'first\n');
    await a.write('two', 'second\n');
    await a.flush();
    await b.write('two', 'local on B\n');

    proxyB.inject(touches('/two/'), always);
    const download = await b.call('downloadAll', {});
    expect(download.partial).toBe(true);
    expect(download.report.failed.map((file) => file.path)).toEqual(['docs/d_two.enc']);
    expect(await b.read('one')).toBe('first\n');
    expect(await b.read('two')).toBe('local on B\n');
  });
});

describe('the stored sync state', () => {
  it('does not grow with the edits waiting for upload, and holds no document text', async () => {
    const { a, proxyA } = await startPair();
    proxyA.fault = { kind: 'drop' };
    await a.write('doc-0', 'the secret plan 0\n');
    await expect(a.flush()).rejects.toThrow();
    const first = await a.call('storedState', {});
    expect(first).toContain('"encrypted":true');
    for (let i = 1; i < 30; i += 1) await a.write(`doc-${i}`, `the secret plan ${i}\n`);
    await expect(a.flush()).rejects.toThrow();
    const after = await a.call('storedState', {});
    // The failure log counts the same failure up; the waiting documents add nothing.
    expect(after.length).toBeLessThanOrEqual(first.length + 64);
    expect(after).not.toContain('secret plan');
  });
});
