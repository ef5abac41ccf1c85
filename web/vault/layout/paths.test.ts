import { describe, expect, it } from 'vitest';
import { docFilePath, manifestBackupPath, normalizeVaultPath, parentDirOf, trashFilePath } from './paths';

describe('vault paths', () => {
  it('names document, trash and backup files', () => {
    expect(docFilePath('abc')).toBe('docs/d_abc.enc');
    expect(trashFilePath('abc')).toBe('trash/d_abc.enc');
    expect(manifestBackupPath(1700000000000)).toBe('backups/manifest-v1-1700000000000.enc');
  });

  it.each([
    ['vault.json', null],
    ['dev-workspace/meta.json', 'dev-workspace'],
    ['a\\b/c.txt', 'a/b'],
  ])('the parent of %s is %s', (path, parent) => {
    expect(parentDirOf(path)).toBe(parent);
  });

  it('remembers paths with "/" separators', () => {
    expect(normalizeVaultPath('docs\\d_a.enc')).toBe('docs/d_a.enc');
  });
});
