import { describe, expect, it } from 'vitest';
import { normalizeMarkdownEntry } from './markdownImport';

describe('normalizeMarkdownEntry', () => {
  it.each([
    [{ name: 'a.md', content: '# A', relative_path: 'notes/a.md' }, 'notes/a.md'],
    [{ name: 'a.md', content: '# A', relativePath: 'x/a.md', relative_path: 'y/a.md' }, 'x/a.md'],
    [{ name: 'a.md', content: '# A', relativePath: null, relative_path: 'y/a.md' }, 'y/a.md'],
    [{ name: 'a.md', content: '# A' }, 'a.md'],
  ])('%j gets relativePath %j', (entry, relativePath) => {
    expect(normalizeMarkdownEntry(entry)).toStrictEqual({ name: 'a.md', content: '# A', relativePath });
  });
});
