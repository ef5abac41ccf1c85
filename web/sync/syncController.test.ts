// The scheduling rules of the sync store on a clock of the test's own:
// typing defers syncs and the quiet period ends them, the watcher's echoes
// of this page's own writes and actions are ignored, focus pulls keep their
// interval, and local conflicts are recorded, locked and settled.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Logger } from '../runtime/logger';
import { createSyncController, type SyncControllerDeps } from './syncController';
import type { SyncReason } from './syncRules';
import type { VaultChange } from './vaultChanges';

interface FakeDocument {
  name: string;
  parentId?: string;
  /** What the editor shows (the files store's loaded content). */
  shown?: string;
  /** What the file on disk holds. */
  stored: string;
}

const silent: Logger = { info: () => {}, warn: () => {}, error: () => {} };

function setUp(options: { cloud?: boolean; autoSync?: boolean } = {}) {
  const documents = new Map<string, FakeDocument>([['doc', { name: 'Plan.MD', parentId: 'folder', shown: 'v1', stored: 'v1' }]]);
  const writes = new Map<string, number>();
  const syncs: SyncReason[] = [];
  const deferrals: number[] = [];
  let open: string | null = 'doc';
  let created = 0;
  const deps: SyncControllerDeps = {
    config: { enabled: true, autoSync: options.autoSync ?? true },
    logger: silent,
    now: () => Date.now(),
    isUnlocked: () => true,
    isCloudActive: () => options.cloud ?? true,
    isCriticalOperationActive: () => false,
    openFileId: () => open,
    getDocument: (id) => {
      const document = documents.get(id);
      return document && { id, name: document.name, parentId: document.parentId, content: document.shown };
    },
    readStored: async (id) => documents.get(id)!.stored,
    saveDocument: async (id, content) => {
      const document = documents.get(id)!;
      document.stored = content;
      document.shown = content;
    },
    createDocument: async (name, parentId) => {
      const id = `copy-${++created}`;
      documents.set(id, { name, parentId, stored: '' });
      return id;
    },
    refreshKeepingCurrent: async () => {
      for (const document of documents.values()) if (document.shown !== undefined) document.shown = document.stored;
    },
    loadManifest: async () => {},
    reloadWorkspace: async () => {},
    syncNow: async (reason) => void syncs.push(reason),
    deferRemoteFlush: (ms) => void deferrals.push(ms),
    wasRecentlyWrittenLocally: (path, windowMs) => {
      const at = writes.get(path);
      return at !== undefined && Date.now() - at <= windowMs;
    },
  };
  const controller = createSyncController(deps);
  return {
    controller,
    documents,
    syncs,
    deferrals,
    markWritten: (path: string) => writes.set(path, Date.now()),
    setOpen: (id: string | null) => (open = id),
  };
}

const docChange = (docId = 'doc'): VaultChange => ({ kind: 'document', type: 'change', docId, path: `docs/d_${docId}.enc` });
const manifestChange: VaultChange = { kind: 'manifest', type: 'change' };

beforeEach(() => {
  vi.useFakeTimers({ now: Date.UTC(2024, 2, 7, 9, 5, 0) });
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
});

describe('typing', () => {
  it('defers uploads for the quiet period and syncs once, 15 s after the last keystroke', async () => {
    const { controller, syncs, deferrals } = setUp();
    controller.markEditorActivity('doc');
    expect(deferrals).toEqual([15_000]);
    expect(controller.isCurrentEditorRemoteSyncDeferred.value).toBe(true);

    await vi.advanceTimersByTimeAsync(10_000);
    controller.markEditorActivity('doc');
    await vi.advanceTimersByTimeAsync(14_999);
    expect(syncs).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(syncs).toEqual(['editor-idle']);
    expect(controller.isCurrentEditorRemoteSyncDeferred.value).toBe(false);
  });

  it('a change event for the document being typed neither reloads nor conflicts; the idle sync follows', async () => {
    const { controller, documents, syncs } = setUp();
    controller.markEditorActivity('doc');
    documents.get('doc')!.stored = 'changed elsewhere';
    await vi.advanceTimersByTimeAsync(3_000);
    await controller.handleVaultChange(docChange());
    expect(controller.conflicts.size).toBe(0);
    expect(documents.get('doc')!.shown).toBe('v1');
    await vi.advanceTimersByTimeAsync(15_000);
    expect(syncs).toEqual(['editor-idle']);
  });

  it('background reasons wait while the editor is active; the user\'s own do not', async () => {
    const { controller, syncs } = setUp();
    controller.markEditorActivity('doc');
    await controller.syncAfterSavingCurrentEditor('watcher');
    await controller.syncAfterSavingCurrentEditor('focus');
    expect(syncs).toEqual([]);
    await controller.syncAfterSavingCurrentEditor('manual');
    expect(syncs).toEqual(['manual']);
    await controller.syncAfterSavingCurrentEditor('watcher', { force: true });
    expect(syncs).toEqual(['manual', 'watcher']);
  });

  it('the saver runs before every sync, and an unregistered one no more', async () => {
    const { controller } = setUp();
    const saves: string[] = [];
    const unregister = controller.registerCurrentEditorSaver(async () => void saves.push('saved'));
    await controller.syncAfterSavingCurrentEditor('manual');
    expect(saves).toEqual(['saved']);
    // Unregistering someone else's saver leaves this one.
    controller.registerCurrentEditorSaver(async () => void saves.push('other'))();
    unregister();
    await controller.syncAfterSavingCurrentEditor('manual');
    expect(saves).toEqual(['saved']);
  });
});

describe("the watcher's reports", () => {
  it('ignores echoes of local writes for 5 s and of file actions for 2 s', async () => {
    const { controller, syncs, markWritten } = setUp();
    markWritten('manifest.enc');
    await vi.advanceTimersByTimeAsync(4_900);
    await controller.handleVaultChange(manifestChange);
    expect(syncs).toEqual([]);
    await vi.advanceTimersByTimeAsync(200);
    await controller.handleVaultChange(manifestChange);
    expect(syncs).toEqual(['watcher']);

    controller.noteLocalAction();
    await vi.advanceTimersByTimeAsync(1_900);
    await controller.handleVaultChange(manifestChange);
    expect(syncs).toEqual(['watcher']);
    await vi.advanceTimersByTimeAsync(200);
    await controller.handleVaultChange(manifestChange);
    expect(syncs).toEqual(['watcher', 'watcher']);
  });

  it('with local folder sync off, nothing reacts', async () => {
    const { controller, syncs } = setUp();
    controller.setConfig({ enabled: false });
    await controller.handleVaultChange(manifestChange);
    expect(syncs).toEqual([]);
  });

  it('a change of the open document under an idle editor becomes a locked conflict', async () => {
    const { controller, documents } = setUp();
    documents.get('doc')!.stored = 'written by a cloud drive';
    await controller.handleVaultChange(docChange());
    expect(controller.conflicts.get('doc')).toMatchObject({
      fileId: 'doc',
      filePath: 'Plan.MD',
      localContent: 'v1',
      remoteContent: 'written by a cloud drive',
      timestamp: Date.now(),
    });
    expect(controller.isFileLocked('doc')).toBe(true);
  });
});

describe('focus', () => {
  it('pulls at most once a minute', async () => {
    const { controller, syncs } = setUp();
    controller.onWindowFocus();
    await vi.advanceTimersByTimeAsync(30_000);
    controller.onWindowFocus();
    await vi.advanceTimersByTimeAsync(30_000);
    controller.onWindowFocus();
    await vi.advanceTimersByTimeAsync(0);
    expect(syncs).toEqual(['focus', 'focus']);
  });

  it('does nothing without cloud sync or with automatic sync off', async () => {
    const offline = setUp({ cloud: false });
    offline.controller.onWindowFocus();
    const manual = setUp({ autoSync: false });
    manual.controller.onWindowFocus();
    await vi.advanceTimersByTimeAsync(0);
    expect([...offline.syncs, ...manual.syncs]).toEqual([]);
  });
});

describe('unlock', () => {
  it('with automatic sync off gives false and neither refreshes nor syncs', async () => {
    const { controller, syncs } = setUp({ autoSync: false });
    expect(controller.syncOnUnlock()).toBe(false);
    await vi.runAllTimersAsync();
    expect(syncs).toEqual([]);
  });

  it('with cloud sync gives true and runs a full sync without the minimum feedback wait', async () => {
    const { controller, syncs } = setUp();
    expect(controller.syncOnUnlock()).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(syncs).toEqual(['unlock']);
    expect(controller.showSuccess.value).toBe(true);
  });
});

describe('local conflicts', () => {
  async function conflicted() {
    const setup = setUp();
    setup.documents.get('doc')!.stored = 'disk text';
    await setup.controller.handleVaultChange(docChange());
    return setup;
  }

  it('a copy keeps the disk text beside the document, named without its ".MD"; the document is untouched', async () => {
    const { controller, documents } = await conflicted();
    await controller.saveConflictCopy('doc');
    const copy = documents.get('copy-1')!;
    expect(copy).toMatchObject({ name: 'Plan (conflict 2024-03-07 09:05).md', parentId: 'folder', stored: 'disk text' });
    expect(documents.get('doc')).toMatchObject({ shown: 'v1', stored: 'disk text' });
    expect(controller.conflicts.size).toBe(0);
    expect(controller.isFileLocked('doc')).toBe(false);
  });

  it.each([
    ['remote', 'disk text'],
    ['local', 'v1'],
  ] as const)('keeping %s leaves %s in the document and lifts the lock', async (choice, expected) => {
    const { controller, documents } = await conflicted();
    await controller.resolveConflict('doc', choice);
    expect(documents.get('doc')).toMatchObject({ shown: expected, stored: expected });
    expect(controller.isFileLocked('doc')).toBe(false);
  });

  it('a full sync that brings a different text over unsaved edits records a conflict instead of showing it', async () => {
    const { controller, documents } = setUp();
    // The editor's text never reached the disk (its save was refused) and the disk has another one.
    documents.get('doc')!.shown = 'typed here';
    documents.get('doc')!.stored = 'from the other device';
    await controller.syncAll({ minimumFeedbackMs: 0 });
    expect(controller.conflicts.get('doc')).toMatchObject({ localContent: 'typed here', remoteContent: 'from the other device' });
  });
});
