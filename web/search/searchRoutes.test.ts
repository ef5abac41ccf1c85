import { describe, expect, it } from 'vitest';
import { DIARIES, NOTES, SNIPPETS, TRASH } from '../files/fileNodes';
import { documentRoute } from './searchRoutes';

//   root_notes / work / plan        root_snippets / tip       root_diaries / day
//   root_trash / old (folder) / gone                           orphan (parent missing)
//   loop-a <-> loop-b
const nodes = [
  { id: NOTES }, { id: SNIPPETS }, { id: DIARIES }, { id: TRASH },
  { id: 'work', parentId: NOTES }, { id: 'plan', parentId: 'work' },
  { id: 'tip', parentId: SNIPPETS }, { id: 'day', parentId: DIARIES },
  { id: 'old', parentId: TRASH }, { id: 'gone', parentId: 'old' }, { id: 'binned', parentId: TRASH },
  { id: 'orphan', parentId: 'missing' }, { id: 'top' },
  { id: 'loop-a', parentId: 'loop-b' }, { id: 'loop-b', parentId: 'loop-a' },
];
const byId = new Map(nodes.map((node) => [node.id, node]));

describe('documentRoute', () => {
  it.each([
    ['plan', '/docs/notes'],
    ['tip', '/docs/snippets'],
    ['day', '/docs/diaries'],
    ['binned', '/trash'],
    ['gone', '/trash'],
    ['orphan', '/docs/notes'],
    ['top', '/docs/notes'],
    ['loop-a', '/docs/notes'],
  ])('opens %s at %s', (id, route) => {
    expect(documentRoute(byId.get(id)!, (parentId) => byId.get(parentId))).toBe(route);
  });
});
