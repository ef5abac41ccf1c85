import { describe, expect, it } from 'vitest';
import { lineHunks, splitLines, threeWayMerge } from './lineMerge';

const text = (...lines: string[]) => lines.map((line) => `${line}\n`).join('');

describe('splitLines', () => {
  it.each([
    ['', []],
    ['a', ['a']],
    ['a\n', ['a\n']],
    ['a\nb', ['a\n', 'b']],
    ['\n\nx\n', ['\n', '\n', 'x\n']],
    ['a\r\nb', ['a\r\n', 'b']],
  ])('%j', (input, lines) => {
    expect(splitLines(input)).toEqual(lines);
  });
});

describe('threeWayMerge', () => {
  it.each([
    {
      name: 'both sides the same',
      base: text('a'),
      local: text('x'),
      remote: text('x'),
      merged: text('x'),
    },
    {
      name: 'only the remote changed',
      base: text('a', 'b'),
      local: text('a', 'b'),
      remote: text('a', 'B'),
      merged: text('a', 'B'),
    },
    {
      name: 'only the local changed',
      base: text('a', 'b'),
      local: text('A', 'b'),
      remote: text('a', 'b'),
      merged: text('A', 'b'),
    },
    {
      name: 'first line changed locally, third remotely',
      base: text('one', 'two', 'three'),
      local: text('ONE', 'two', 'three'),
      remote: text('one', 'two', 'THREE'),
      merged: text('ONE', 'two', 'THREE'),
    },
    {
      name: 'neighbouring lines changed by each side',
      base: text('a', 'b', 'c', 'd'),
      local: text('a', 'B', 'c', 'd'),
      remote: text('a', 'b', 'C', 'd'),
      merged: text('a', 'B', 'C', 'd'),
    },
    {
      name: 'the same line appended on both sides is kept once',
      base: text('a'),
      local: text('a', 'same'),
      remote: text('a', 'same'),
      merged: text('a', 'same'),
    },
    {
      name: 'the same change among other changes',
      base: text('a', 'b', 'c', 'd', 'e'),
      local: text('A', 'b', 'X', 'd', 'e'),
      remote: text('a', 'b', 'X', 'd', 'E'),
      merged: text('A', 'b', 'X', 'd', 'E'),
    },
    {
      name: 'deletions that overlap remove every line either side removed',
      base: text('a', 'b', 'c', 'd', 'e', 'f'),
      local: text('a', 'e', 'f'),
      remote: text('a', 'b', 'f'),
      merged: text('a', 'f'),
    },
    {
      name: 'a chain of deletions is not undone (local b, d, e; remote b, c, d)',
      base: text('a', 'b', 'c', 'd', 'e'),
      local: text('a', 'c'),
      remote: text('a', 'e'),
      merged: text('a'),
    },
    {
      name: 'the same chain with the sides swapped',
      base: text('a', 'b', 'c', 'd', 'e'),
      local: text('a', 'e'),
      remote: text('a', 'c'),
      merged: text('a'),
    },
    {
      name: 'a chain over four hunks, alternating sides',
      base: text('a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'),
      local: text('a', 'c', 'g', 'h'),
      remote: text('a', 'e', 'h'),
      merged: text('a', 'h'),
    },
    {
      name: 'a last line without a newline',
      base: 'a\nb',
      local: 'A\nb',
      remote: 'a\nb\nc',
      merged: 'A\nb\nc',
    },
    {
      name: 'an empty base with one side still empty',
      base: '',
      local: '',
      remote: text('new'),
      merged: text('new'),
    },
  ])('$name', ({ base, local, remote, merged }) => {
    expect(threeWayMerge(base, local, remote)).toEqual({ merged, conflict: false });
  });

  it.each([
    {
      name: 'different lines appended at the end',
      base: text('a'),
      local: text('a', 'mine'),
      remote: text('a', 'theirs'),
    },
    {
      name: 'the same line changed differently',
      base: text('a', 'b', 'c'),
      local: text('a', 'mine', 'c'),
      remote: text('a', 'theirs', 'c'),
    },
    {
      name: 'a line inserted where the other side deleted',
      base: text('a', 'b', 'c', 'd'),
      local: text('a', 'd'),
      remote: text('a', 'b', 'new', 'c', 'd'),
    },
    {
      name: 'a change inside a chain that the other side deleted',
      base: text('a', 'b', 'c', 'd', 'e'),
      local: text('a', 'c', 'E'),
      remote: text('a', 'e'),
    },
    {
      name: 'an empty base filled differently',
      base: '',
      local: text('mine'),
      remote: text('theirs'),
    },
  ])('conflict: $name', ({ base, local, remote }) => {
    expect(threeWayMerge(base, local, remote)).toEqual({ merged: local, conflict: true });
  });
});

// Seeded so that a failure can be replayed: LINE_MERGE_SEED=<printed seed>.
function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

interface Edit {
  start: number;
  end: number;
  lines: string[];
}

/** Applies edits (sorted, not overlapping) to the base lines. */
function applyEdits(base: string[], edits: Edit[]): string {
  const out: string[] = [];
  let cursor = 0;
  for (const edit of edits) {
    out.push(...base.slice(cursor, edit.start), ...edit.lines);
    cursor = edit.end;
  }
  out.push(...base.slice(cursor));
  return out.join('');
}

describe('threeWayMerge on random edits', () => {
  const seed = Number(process.env.LINE_MERGE_SEED ?? Math.floor(Math.random() * 2 ** 32));
  console.log(`threeWayMerge property seed: ${seed} (replay with LINE_MERGE_SEED=${seed})`);
  const random = seededRandom(seed);
  const below = (n: number) => Math.floor(random() * n);
  let fresh = 0;
  const newLines = (side: string, count: number) => Array.from({ length: count }, () => `${side}${++fresh}\n`);

  // Every base line and every inserted line is distinct, so the line diff of
  // each side finds exactly the edits that made it.
  function randomBase(): string[] {
    return Array.from({ length: below(40) }, (_, index) => `base ${index}\n`);
  }

  // Edits at increasing places with at least one untouched base line
  // between any two, each given to one side at random.
  function disjointEdits(base: string[]): { local: Edit[]; remote: Edit[] } {
    const local: Edit[] = [];
    const remote: Edit[] = [];
    let position = below(3);
    while (position <= base.length) {
      const removed = Math.min(below(4), base.length - position);
      const side = random() < 0.5 ? 'local' : 'remote';
      const added = removed === 0 ? 1 + below(3) : below(4);
      const edit = { start: position, end: position + removed, lines: newLines(side, added) };
      (side === 'local' ? local : remote).push(edit);
      position = edit.end + 1 + below(5);
    }
    return { local, remote };
  }

  it('keeps every change of both sides when they touch different lines', () => {
    for (let round = 0; round < 500; round++) {
      const base = randomBase();
      const { local, remote } = disjointEdits(base);
      const expected = applyEdits(base, [...local, ...remote].sort((a, b) => a.start - b.start));
      const result = threeWayMerge(base.join(''), applyEdits(base, local), applyEdits(base, remote));
      expect(result, `seed ${seed}, round ${round}`).toEqual({ merged: expected, conflict: false });
    }
  });

  it('keeps every line either side deleted, however the deletions overlap', () => {
    for (let round = 0; round < 500; round++) {
      const base = randomBase();
      const localKeeps = base.map(() => random() < 0.7);
      const remoteKeeps = base.map(() => random() < 0.7);
      const kept = (keeps: boolean[]) => base.filter((_, index) => keeps[index]).join('');
      const expected = base.filter((_, index) => localKeeps[index] && remoteKeeps[index]).join('');
      const result = threeWayMerge(base.join(''), kept(localKeeps), kept(remoteKeeps));
      expect(result, `seed ${seed}, round ${round}`).toEqual({ merged: expected, conflict: false });
    }
  });

  // Few distinct lines, so most lines repeat and many alignments exist.
  it('finds a minimal line diff that rebuilds the side from the base', () => {
    const longestCommonRun = (a: string[], b: string[]) => {
      const row = new Array<number>(b.length + 1).fill(0);
      for (const line of a) {
        let diagonal = 0;
        for (let j = 1; j <= b.length; j++) {
          const above = row[j]!;
          row[j] = line === b[j - 1] ? diagonal + 1 : Math.max(above, row[j - 1]!);
          diagonal = above;
        }
      }
      return row[b.length]!;
    };
    for (let round = 0; round < 500; round++) {
      const randomLines = () => Array.from({ length: below(25) }, () => ['x\n', 'y\n', '\n', `once ${++fresh}\n`][below(4)]!);
      const base = randomLines();
      const side = randomLines();
      const hunks = lineHunks(base, side);
      const rebuilt = applyEdits(base, hunks.map(({ baseStart, baseEnd, newLines }) => ({ start: baseStart, end: baseEnd, lines: newLines })));
      const changedLines = hunks.reduce((sum, hunk) => sum + hunk.baseEnd - hunk.baseStart + hunk.newLines.length, 0);
      expect(rebuilt, `seed ${seed}, round ${round}`).toBe(side.join(''));
      expect(changedLines, `seed ${seed}, round ${round}`).toBe(base.length + side.length - 2 * longestCommonRun(base, side));
    }
  });

  it('reports a conflict when both sides change overlapping lines differently', () => {
    for (let round = 0; round < 500; round++) {
      const base = [...randomBase(), 'tail 1\n', 'tail 2\n', 'tail 3\n'];
      const localStart = below(base.length - 1);
      const localEnd = Math.min(localStart + 1 + below(3), base.length);
      const localEdit = { start: localStart, end: localEnd, lines: newLines('local', below(3)) };
      // Starts with the local edit, or inside it.
      const remoteStart = localEdit.start + below(localEdit.end - localEdit.start);
      const remoteRemoves = remoteStart === localEdit.start ? below(3) : 0;
      const remoteEdit = { start: remoteStart, end: remoteStart + remoteRemoves, lines: newLines('remote', 1 + below(3)) };
      const local = applyEdits(base, [localEdit]);
      const result = threeWayMerge(base.join(''), local, applyEdits(base, [remoteEdit]));
      expect(result, `seed ${seed}, round ${round}`).toEqual({ merged: local, conflict: true });
    }
  });
});
