// The sync indicator's order of states, the names of conflict copies, and the
// cloud state the settings show.
import { describe, expect, it } from 'vitest';
import {
  cloudSyncState,
  conflictCopyName,
  indicatorState,
  isEditorActive,
  transferPercent,
  type IndicatorInput,
} from './syncRules';

const quiet: IndicatorInput = {
  remoteConflicts: 0,
  syncError: false,
  remoteState: 'idle',
  saving: false,
  syncing: false,
  unsaved: false,
  justSynced: false,
  deferred: false,
  cloudSyncOn: true,
};

describe('the sync indicator', () => {
  it.each<[string, Partial<IndicatorInput>, string]>([
    ['conflicts win over everything', { remoteConflicts: 2, syncError: true, saving: true, syncing: true }, 'conflicts'],
    ['a failed run', { syncError: true, saving: true }, 'failed'],
    ['a failed upload of this document', { remoteState: 'error', syncing: true }, 'failed'],
    ['saving before syncing', { saving: true, syncing: true }, 'saving'],
    ['the engine uploading this document', { remoteState: 'syncing', unsaved: true }, 'syncing'],
    ['an upload waiting', { remoteState: 'pending', unsaved: true }, 'pending'],
    ['an upload held back by typing is not "waiting"', { remoteState: 'pending', deferred: true, unsaved: true }, 'unsaved'],
    ['unsaved edits', { unsaved: true }, 'unsaved'],
    ['right after a sync', { justSynced: true, deferred: true }, 'synced'],
    ['saved while the upload is deferred', { deferred: true }, 'saved'],
    ['otherwise', {}, 'synced'],
    ['saved, never "synced", while cloud sync is off', { cloudSyncOn: false }, 'saved'],
    ['a manual sync of the local folder still says it synced', { cloudSyncOn: false, justSynced: true }, 'synced'],
  ])('%s', (_, change, expected) => {
    expect(indicatorState({ ...quiet, ...change })).toBe(expected);
  });
});

describe('conflict copy names', () => {
  const at = new Date(Date.UTC(2024, 2, 7, 9, 5, 59));

  it.each([
    ['Plan.md', 'Plan (conflict 2024-03-07 09:05).md'],
    ['Plan.MD', 'Plan (conflict 2024-03-07 09:05).md'],
    ['Plan', 'Plan (conflict 2024-03-07 09:05).md'],
    ['notes.md.txt', 'notes.md.txt (conflict 2024-03-07 09:05).md'],
  ])('%s gives %s (UTC, to the minute)', (name, expected) => {
    expect(conflictCopyName(name, at)).toBe(expected);
  });
});

describe('timing rules', () => {
  it('the editor is active only for the open document and under 15 s after the last keystroke', () => {
    const activity = { activeFileId: 'a', lastActivityAt: 1_000, pendingRemoteSync: true };
    expect(isEditorActive(activity, 'a', 15_999)).toBe(true);
    expect(isEditorActive(activity, 'a', 16_000)).toBe(false);
    expect(isEditorActive(activity, 'b', 2_000)).toBe(false);
    expect(isEditorActive(activity, null, 2_000)).toBe(false);
  });

  it('whole-vault progress: 5 % until the total is known, then the share, within 5–100', () => {
    expect(transferPercent(0, 0)).toBe(5);
    expect(transferPercent(3, 200)).toBe(5);
    expect(transferPercent(50, 200)).toBe(25);
    expect(transferPercent(250, 200)).toBe(100);
  });
});

describe('the cloud state of the sync settings', () => {
  const configured = {
    enabled: true,
    syncEnabled: false,
    endpoint: 'https://s3.example.com',
    region: 'us-east-1',
    accessKeyId: 'AKID',
    secretAccessKey: 'secret',
    bucket: 'notes',
  };

  it.each<[string, Partial<typeof configured>, boolean, boolean, string]>([
    ['without a desktop host', {}, false, true, 'notConfigured'],
    ['object storage off', { enabled: false }, true, true, 'notConfigured'],
    ['a blank bucket', { bucket: '  ' }, true, true, 'notConfigured'],
    ['no secret (it is sealed while locked)', { secretAccessKey: '' }, true, false, 'notConfigured'],
    ['configured, sync off', {}, true, true, 'available'],
    ['sync on, locked', { syncEnabled: true }, true, false, 'waitingUnlock'],
    ['sync on, unlocked', { syncEnabled: true }, true, true, 'enabled'],
  ])('%s', (_, change, host, unlocked, expected) => {
    expect(cloudSyncState({ ...configured, ...change }, host, unlocked)).toBe(expected);
  });
});
