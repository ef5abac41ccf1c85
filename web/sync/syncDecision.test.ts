import { describe, expect, it } from 'vitest';
import { decideDocumentSync, type DocRevision, type DocSyncDecision, type DocSyncInput } from './syncDecision';

// Revisions: B0 is where both devices started; A* are made on this device, R* on the other.
const rev = (revisionId: string, parentRevisionId?: string, olderAncestors?: string[]): DocRevision => ({
  revisionId,
  ...(parentRevisionId ? { parentRevisionId } : {}),
  ...(olderAncestors ? { olderAncestors } : {}),
});

const cases: Array<{ name: string; input: DocSyncInput; decision: DocSyncDecision }> = [
  {
    name: 'neither side has the document',
    input: { local: null, remote: null, syncedRevisionId: 'B0' },
    decision: { action: 'in-sync' },
  },
  {
    name: 'both sides hold the same revision',
    input: { local: rev('B0'), remote: rev('B0'), syncedRevisionId: null },
    decision: { action: 'in-sync' },
  },
  {
    name: 'the remote moved on from the synced revision, nothing changed here',
    input: { local: rev('B0'), remote: rev('R1', 'B0'), syncedRevisionId: 'B0' },
    decision: { action: 'fast-forward' },
  },
  {
    name: 'the remote moved on several revisions, its history reaching the local one',
    input: { local: rev('B0'), remote: rev('R3', 'R2', ['R1', 'B0']), syncedRevisionId: 'B0' },
    decision: { action: 'fast-forward' },
  },
  {
    name: 'the remote descends from a local revision not yet recorded as synced',
    input: { local: rev('A1', 'B0'), remote: rev('R1', 'A1'), syncedRevisionId: 'B0' },
    decision: { action: 'fast-forward' },
  },
  {
    name: 'local edits on top of the synced revision the remote still holds',
    input: { local: rev('A2', 'A1'), remote: rev('B0'), syncedRevisionId: 'B0' },
    decision: { action: 'keep-local' },
  },
  {
    name: 'the local revision was made from the remote one (a merge written here)',
    input: { local: rev('A1', 'R1'), remote: rev('R1', 'B0'), syncedRevisionId: 'B0' },
    decision: { action: 'keep-local' },
  },
  {
    name: 'both changed since the synced revision',
    input: { local: rev('A1', 'B0'), remote: rev('R1', 'B0'), syncedRevisionId: 'B0' },
    decision: { action: 'merge', baseRevisionId: 'B0' },
  },
  {
    name: 'both changed, several local revisions and a remote history reaching the synced one',
    input: { local: rev('A3', 'A2'), remote: rev('R2', 'R1', ['B0']), syncedRevisionId: 'B0' },
    decision: { action: 'merge', baseRevisionId: 'B0' },
  },
  {
    // Both devices flushed from B0 at once and the other's manifest landed
    // last: this device's A1 looks synced, yet the remote R1 does not
    // contain it. Taking R1 would lose A1; they are merged from B0.
    name: 'a lost flush race: the synced local revision was overwritten by a sibling',
    input: { local: rev('A1', 'B0'), remote: rev('R1', 'B0'), syncedRevisionId: 'A1' },
    decision: { action: 'merge', baseRevisionId: 'B0' },
  },
  {
    name: 'the sibling that won the race was edited again on the other device',
    input: { local: rev('A1', 'B0'), remote: rev('R2', 'R1', ['B0']), syncedRevisionId: 'A1' },
    decision: { action: 'merge', baseRevisionId: 'B0' },
  },
  {
    name: 'no history connects the two revisions',
    input: { local: rev('A1', 'B0'), remote: rev('R2', 'R1'), syncedRevisionId: 'B0' },
    decision: { action: 'conflict', reason: 'unrelated-revisions' },
  },
  {
    name: 'the same document on both sides, never synced, with unrelated revisions',
    input: { local: rev('A1'), remote: rev('R1'), syncedRevisionId: null },
    decision: { action: 'conflict', reason: 'unrelated-revisions' },
  },
  {
    name: 'a document made here while sync was off is uploaded, never deleted',
    input: { local: rev('A1'), remote: null, syncedRevisionId: null },
    decision: { action: 'keep-local' },
  },
  {
    name: 'the remote deleted what was synced, nothing changed here',
    input: { local: rev('B0'), remote: null, syncedRevisionId: 'B0' },
    decision: { action: 'delete-local' },
  },
  {
    name: 'the remote deleted a document edited here',
    input: { local: rev('A1', 'B0'), remote: null, syncedRevisionId: 'B0' },
    decision: { action: 'conflict', reason: 'remote-deleted' },
  },
  {
    name: 'a document new on the remote',
    input: { local: null, remote: rev('R1'), syncedRevisionId: null },
    decision: { action: 'fast-forward' },
  },
  {
    name: 'deleted here while the remote still holds the synced revision',
    input: { local: null, remote: rev('B0'), syncedRevisionId: 'B0' },
    decision: { action: 'delete-remote' },
  },
  {
    name: 'deleted here while the remote edited it: the edit comes back',
    input: { local: null, remote: rev('R1', 'B0'), syncedRevisionId: 'B0' },
    decision: { action: 'fast-forward' },
  },
];

describe('decideDocumentSync', () => {
  it.each(cases)('$name', ({ input, decision }) => {
    expect(decideDocumentSync(input)).toEqual(decision);
  });
});
