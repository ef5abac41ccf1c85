// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { DEVICE_ID_KEY } from './deviceId';
import { checkManifestVersion, defaultEmptyManifest, needsSchemaUpgrade, normalizeManifest } from './manifest';

afterEach(() => localStorage.clear());

const entry = {
  file: 'docs/d_a.enc',
  updatedAt: 5,
  revision: 4,
  lastSyncedRevision: 2,
  revisionId: '1:dev:uuid',
  contentHash: 'hash',
  lastWriterDeviceId: 'writer',
  docKeyEnc: 'key',
};

describe('manifest normalisation', () => {
  it.each([
    ['missing revision', { revision: undefined }, { revision: 1 }],
    ['revision 0', { revision: 0 }, { revision: 1 }],
    ['negative last synced revision', { lastSyncedRevision: -3 }, { lastSyncedRevision: 0 }],
    ['missing last synced revision', { lastSyncedRevision: undefined }, { lastSyncedRevision: 0 }],
    ['missing revision id', { revisionId: undefined, revision: 3 }, { revisionId: 'legacy:a:3' }],
    ['missing revision id and revision', { revisionId: undefined, revision: undefined }, { revisionId: 'legacy:a:1', revision: 1 }],
    ['missing content hash', { contentHash: undefined }, { contentHash: '' }],
    ['missing writer', { lastWriterDeviceId: undefined }, { lastWriterDeviceId: 'manifest-device' }],
    ['fields of its own', { deleted: true, deletedAt: 9, custom: 'kept' }, { deleted: true, deletedAt: 9, custom: 'kept' }],
  ])('corrects an entry with %s', (_name, change, expected) => {
    const manifest = normalizeManifest({ version: 1, schemaVersion: 2, deviceId: 'manifest-device', docs: { a: { ...entry, ...change } } });
    expect(manifest.docs.a).toEqual({ ...entry, ...change, ...expected });
  });

  it('also corrects the revision counters of the entry it read', () => {
    const read = { ...entry, revision: -1, lastSyncedRevision: -1 };
    normalizeManifest({ version: 1, docs: { a: read } });
    expect(read).toMatchObject({ revision: 1, lastSyncedRevision: 0 });
  });

  it('keeps documents when the tree is damaged and drops unknown top-level fields', () => {
    const manifest = normalizeManifest({
      version: 1,
      schemaVersion: 1,
      deviceId: 'manifest-device',
      nodes: { not: 'a list' },
      expandedFolders: 'folder',
      docs: { a: entry },
      stray: true,
    });
    expect(manifest).toEqual({
      version: 1,
      schemaVersion: 2,
      deviceId: 'manifest-device',
      nodes: [],
      expandedFolders: [],
      docs: { a: entry },
      assets: {},
    });
  });

  it('takes the local device id where the manifest has none', () => {
    localStorage.setItem(DEVICE_ID_KEY, 'this-device');
    const manifest = normalizeManifest({ version: 1, docs: { a: { ...entry, lastWriterDeviceId: undefined } } });
    expect(manifest.deviceId).toBe('this-device');
    expect(manifest.docs.a!.lastWriterDeviceId).toBe('this-device');
  });

  it('starts a new manifest empty in the current layout on this device', () => {
    localStorage.setItem(DEVICE_ID_KEY, 'this-device');
    expect(defaultEmptyManifest()).toEqual({
      version: 1,
      schemaVersion: 2,
      deviceId: 'this-device',
      nodes: [],
      expandedFolders: [],
      docs: {},
      assets: {},
    });
  });
});

describe('manifest version rules', () => {
  it.each([
    [{ version: 2, schemaVersion: 2 }, 'Unsupported manifest version: 2'],
    [{ schemaVersion: 2 }, 'Unsupported manifest version: undefined'],
    [null, 'Unsupported manifest version: undefined'],
    [{ version: '1' }, 'Unsupported manifest version: 1'],
  ])('refuses %j', (value, message) => {
    expect(() => checkManifestVersion(value)).toThrow(new Error(message));
  });

  it.each([
    [{ version: 1, schemaVersion: 2 }, false],
    [{ version: 1, schemaVersion: 1 }, true],
    [{ version: 1 }, true],
    [{ version: 1, schemaVersion: 3 }, true],
  ])('%j needs a schema upgrade: %s', (value, upgrade) => {
    expect(needsSchemaUpgrade(checkManifestVersion(value))).toBe(upgrade);
  });
});
