import { describe, expect, it } from 'vitest';
import { documentIdOfPath, isSafeDocumentId, objectKey, parseVersionKey, versionObjectKey, versionsPrefix } from './remoteLayout';

describe('object keys of a vault', () => {
  it('puts every vault file under the vault prefix with "/" separators', () => {
    expect(objectKey('v1', 'docs\\d_a.enc')).toBe('vaults/v1/docs/d_a.enc');
  });

  it('names a revision copy by its revision id with ":", "/", "\\\\" and blanks turned into "_"', () => {
    expect(versionObjectKey('v1', 'a', '1700000000000:dev-1:uuid-9')).toBe('vaults/v1/versions/docs/a/1700000000000_dev-1_uuid-9.enc');
    expect(versionObjectKey('v1', 'a', 'legacy:a:3')).toBe('vaults/v1/versions/docs/a/legacy_a_3.enc');
  });

  it.each([
    ['vaults/v1/versions/docs/a/1700000000000_dev-1_uuid-9.enc', { keyPart: '1700000000000_dev-1_uuid-9', time: 1700000000000, device: 'dev-1' }],
    ['vaults/v1/versions/docs/a/legacy_a_3.enc', { keyPart: 'legacy_a_3', time: null, device: null }],
    ['vaults/v1/versions/docs/a/nested/x.enc', null],
    ['vaults/v1/versions/docs/b/1700000000000_dev-1_uuid-9.enc', null],
  ])('reads %s', (key, parsed) => {
    expect(parseVersionKey(versionsPrefix('v1', 'a'), key)).toEqual(parsed);
  });

  it.each([
    ['docs/d_abc.enc', 'abc'],
    ['trash/d_abc.enc', 'abc'],
    ['assets/d_abc.enc', null],
    ['docs/abc.enc', null],
  ])('the document of %s is %s', (path, id) => {
    expect(documentIdOfPath(path)).toBe(id);
  });

  it.each([
    ['3f2a-11', true],
    ['1700000000000abcdefghi', true],
    ['../vault', false],
    ['a/b', false],
    ['', false],
  ])('takes %j as a document id from a remote manifest: %s', (id, safe) => {
    expect(isSafeDocumentId(id)).toBe(safe);
  });
});
