// Document search over a real vault of 1,000 documents, through the files
// store and the host commands of zarel-bridge.
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { NOTES, toStoredNode, type FileNode } from '../files/fileNodes';
import { openVaultFixture, type VaultFixture } from '../files/testing/vaultFixture';
import { bridgeMissing } from '../runtime/testing/bridgeProcess';
import type { TreeNode } from '../vault/layout/manifest';
import { createDocumentSearch, type DocumentSearch } from './documentSearch';
import { documentSearchSource, searchTextCacheOf } from './searchTextCache';

const PASSWORD = 'search password';
const FOLDERS = 10;
const PER_FOLDER = 100;
const SECRET = 'sk-live-9f8e7d6c5b4a';

const paragraph = (text: string) => ({ type: 'paragraph', content: [{ type: 'text', text }] });
const body = (...blocks: unknown[]) => JSON.stringify({ type: 'doc', content: blocks });

/** Documents with something to find; the other 995 hold only their own number. */
const special: Record<string, string> = {
  mixed: body(paragraph('Intro line'), paragraph('The FOO fighters'), paragraph('and foo bars')),
  maths: body(paragraph('compute a+b now'), paragraph('call (x) here'), paragraph('ab and x alone')),
  secret: body(
    paragraph('credential holder'),
    {
      type: 'credentialBlock',
      attrs: { id: 'c', data: { meta: { title: 'Prod' }, secrets: [{ label: 'Key', pendingValue: SECRET }] }, salt: null },
    },
  ),
  trashed: body(paragraph('a trashed needle here')),
  long: body(paragraph(`${'x'.repeat(150)}NEEDLE${'y'.repeat(150)}`)),
};

describe.skipIf(bridgeMissing)('document search in a vault of 1,000 documents', () => {
  let fixture: VaultFixture;
  let search: DocumentSearch<FileNode>;
  const ids = new Map<string, string>();

  beforeAll(async () => {
    fixture = await openVaultFixture(PASSWORD);
    const { vault, files } = fixture.stores();
    const now = new Date().toISOString();
    const nodes: TreeNode[] = files.files.map(toStoredNode);
    const writes: Array<() => Promise<void>> = [];
    const specials = Object.keys(special);
    for (let f = 0; f < FOLDERS; f++) {
      const folderId = `folder-${f}`;
      nodes.push({ id: folderId, name: `Folder ${f}`, type: 'folder', parentId: NOTES, path: `文档/Folder ${f}`, createdAt: now, updatedAt: now });
      for (let d = 0; d < PER_FOLDER; d++) {
        const n = f * PER_FOLDER + d;
        const key = specials[n];
        const id = `doc-${n}`;
        const name = key ?? `Document ${n}`;
        if (key) ids.set(key, id);
        nodes.push({ id, name, type: 'file', parentId: folderId, path: `文档/Folder ${f}/${name}`, createdAt: now, updatedAt: now });
        writes.push(() => vault.writeDocumentContent(id, name, key ? special[key]! : body(paragraph(`Document number ${n}`))));
      }
    }
    // Sixteen writes at a time; each document has its own queue.
    for (let i = 0; i < writes.length; i += 16) await Promise.all(writes.slice(i, i + 16).map((write) => write()));
    await vault.updateIndex(nodes);
    await files.loadFromStorage();
    await files.moveToTrash(ids.get('trashed')!);
  });

  beforeEach(async () => {
    await fixture.reset();
    const { vault, files } = fixture.stores();
    search = createDocumentSearch(documentSearchSource(files, vault));
  });

  afterAll(async () => {
    await fixture?.stop();
  });

  const found = () => search.results.value.map((result) => [result.file.name, result.matches.map((match) => [match.line, match.content])]);

  it('finds matching lines in any case, trashed documents included, and the latest search wins', async () => {
    // The first search reads all 1,000; a newer one started meanwhile is what stays.
    const older = search.runSearch('Document number');
    const newer = search.runSearch('foo');
    await Promise.all([older, newer]);
    expect(search.query.value).toBe('foo');
    expect(found()).toEqual([['mixed', [[2, 'The FOO fighters'], [3, 'and foo bars']]]]);
    expect(search.totalMatches.value).toBe(2);

    await search.runSearch('NEEDLE');
    expect(found()).toEqual([
      ['trashed', [[1, 'a trashed needle here']]],
      ['long', [[1, `...${'x'.repeat(20)}NEEDLE${'y'.repeat(60)}...`]]],
    ]);
    expect(fixture.stores().files.isNodeInTrash(ids.get('trashed')!)).toBe(true);

    await search.runSearch('Document number 99');
    expect(search.results.value.map((result) => result.file.name)).toEqual(['Document 99', ...Array.from({ length: 10 }, (_, i) => `Document ${990 + i}`)]);
  });

  it('takes "a+b" and "(x)" literally', async () => {
    await search.runSearch('a+b');
    expect(found()).toEqual([['maths', [[1, 'compute a+b now']]]]);
    await search.runSearch('(x)');
    expect(found()).toEqual([['maths', [[2, 'call (x) here']]]]);
  });

  it('never finds what a secret-bearing block holds, nor the stored JSON around the text', async () => {
    await search.runSearch(SECRET);
    expect(search.results.value).toEqual([]);
    await search.runSearch('pendingValue');
    expect(search.results.value).toEqual([]);
    await search.runSearch('"type"');
    expect(search.results.value).toEqual([]);
    await search.runSearch('credential holder');
    expect(found()).toEqual([['secret', [[1, 'credential holder']]]]);
  });

  it('sees an edit at the next search, and leaves out a document that cannot be read', async () => {
    const { vault, files } = fixture.stores();
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await search.runSearch('zebra');
    expect(search.results.value).toEqual([]);
    await files.updateFileContent('doc-500', body(paragraph('now with a zebra')));
    await search.runSearch('zebra');
    expect(found()).toEqual([['Document 500', [[1, 'now with a zebra']]]]);

    // A sealed file that no longer opens: that document drops out, the others are still found.
    await fixture.host.settled();
    await writeFile(join(fixture.folder, vault.manifest!.docs['doc-502']!.file), 'not a sealed file');
    searchTextCacheOf(vault).clear();
    await search.runSearch('Document number 50');
    expect(search.results.value.map((result) => result.file.name)).toEqual(
      ['Document 50', ...Array.from({ length: 10 }, (_, i) => `Document ${500 + i}`)].filter((name) => !['Document 500', 'Document 502'].includes(name)),
    );
    expect(error.mock.calls.some((call) => String(call[0]).includes('Error searching a document'))).toBe(true);
    expect(error.mock.calls.flat().some((detail) => String(detail).includes('Document 502'))).toBe(false);
  });

  it('keeps the texts in memory only: nothing on disk, all gone when the vault locks', async () => {
    const { vault } = fixture.stores();
    await search.runSearch('FOO fighters');
    expect(search.results.value).toHaveLength(1);
    expect(searchTextCacheOf(vault).size).toBeGreaterThanOrEqual(FOLDERS * PER_FOLDER);
    expect(await fixture.anyFileContains(fixture.host.dataHome, 'FOO fighters')).toBe(false);
    await vault.lock();
    expect(searchTextCacheOf(vault).size).toBe(0);
  });
});
