import { describe, expect, it } from 'vitest';
import { filterTree, highlightRuns, type FilterableNode } from './treeFilter';

// root
// ├── Projects/            (folder)
// │   ├── Alpha Plan.md
// │   └── Archive/         (folder)
// │       └── old alpha.md
// ├── Alphabet/            (folder, matches by name only)
// │   └── letters.md
// ├── 会议记录.md
// └── Empty/               (folder)
const tree: Record<string, FilterableNode[]> = {
  root: [
    { id: 'projects', name: 'Projects', type: 'folder' },
    { id: 'alphabet', name: 'Alphabet', type: 'folder' },
    { id: 'meeting', name: '会议记录.md', type: 'file' },
    { id: 'empty', name: 'Empty', type: 'folder' },
  ],
  projects: [
    { id: 'plan', name: 'Alpha Plan.md', type: 'file' },
    { id: 'archive', name: 'Archive', type: 'folder' },
  ],
  archive: [{ id: 'old', name: 'old alpha.md', type: 'file' }],
  alphabet: [{ id: 'letters', name: 'letters.md', type: 'file' }],
};
const childrenOf = (id: string) => tree[id] ?? [];

describe('filterTree', () => {
  it.each([
    {
      query: 'ALPHA',
      kept: ['projects', 'plan', 'archive', 'old', 'alphabet'],
      opened: ['projects', 'archive'],
    },
    { query: '  plan ', kept: ['projects', 'plan'], opened: ['projects'] },
    { query: '会议', kept: ['meeting'], opened: [] },
    { query: 'letters', kept: ['alphabet', 'letters'], opened: ['alphabet'] },
    { query: 'nothing here', kept: [], opened: [] },
  ])('keeps what matches "$query" and opens the way to it', ({ query, kept, opened }) => {
    const result = filterTree('root', childrenOf, query);
    expect([...result.kept].sort()).toEqual([...kept].sort());
    expect([...result.opened].sort()).toEqual([...opened].sort());
  });

  it('shows no children of a folder that matches by its name alone', () => {
    const result = filterTree('root', childrenOf, 'alphabet');
    expect(result.kept.has('alphabet')).toBe(true);
    expect(result.kept.has('letters')).toBe(false);
    expect(result.opened.has('alphabet')).toBe(false);
  });
});

describe('highlightRuns', () => {
  it.each([
    { label: 'Alpha Plan.md', query: 'a', runs: ['[A]', 'lph', '[a]', ' Pl', '[a]', 'n.md'] },
    { label: 'aaa', query: 'aa', runs: ['[aa]', 'a'] },
    { label: 'Report.md', query: ' REP ', runs: ['[Rep]', 'ort.md'] },
    { label: '会议记录', query: '记录', runs: ['会议', '[记录]'] },
    { label: 'Report', query: '', runs: ['Report'] },
    { label: 'a.b*c', query: '.b*', runs: ['a', '[.b*]', 'c'] },
  ])('marks "$query" in "$label"', ({ label, query, runs }) => {
    const shown = highlightRuns(label, query).map((run) => (run.match ? `[${run.text}]` : run.text));
    expect(shown).toEqual(runs);
  });
});
