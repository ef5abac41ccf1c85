// @vitest-environment happy-dom
// The files store in a plain browser: no host, no vault; the tree and bodies live in local settings.
import { createPinia, setActivePinia } from 'pinia';
import { beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { watch } from 'vue';
import { NOTES } from './fileNodes';
import { CONTENT_KEY_PREFIX, EXPANDED_FOLDERS_KEY, FILES_DATA_KEY, LEGACY_EXPANDED_FOLDERS_KEY } from './filesSettings';
import { useFilesStore } from './filesStore';

async function freshStore() {
  setActivePinia(createPinia());
  const files = useFilesStore();
  await files.init();
  return files;
}

describe('files store in a plain browser', () => {
  beforeEach(() => localStorage.clear());

  it('keeps the tree under "filesData" and bodies under "content_" keys, and reads them back', async () => {
    localStorage.setItem(LEGACY_EXPANDED_FOLDERS_KEY, JSON.stringify([NOTES]));
    const files = await freshStore();
    const note = await files.createFile('Browser note', NOTES);
    await files.updateFileContent(note.id, 'kept locally');

    const stored = JSON.parse(localStorage.getItem(FILES_DATA_KEY)!);
    expect(stored.files.map((node: { id: string }) => node.id)).toContain(note.id);
    expect(stored.files.every((node: object) => !('content' in node) && !('children' in node))).toBe(true);
    expect(localStorage.getItem(CONTENT_KEY_PREFIX + note.id)).toBe('kept locally');
    expect(files.expandedFolders.has(NOTES)).toBe(true);
    expect(JSON.parse(localStorage.getItem(EXPANDED_FOLDERS_KEY)!)).toEqual([NOTES]);

    const reloaded = await freshStore();
    expect(reloaded.files.map((node) => node.id)).toEqual(files.files.map((node) => node.id));
    expect(reloaded.getNodeById(note.id)!.createdAt).toEqual(files.getNodeById(note.id)!.createdAt);
    expect(await reloaded.loadContent(note.id)).toBe('kept locally');
  });

  it('does not show content as saved when local storage refuses it', async () => {
    const files = await freshStore();
    const note = await files.createFile('Full storage', NOTES);
    await files.updateFileContent(note.id, 'fits');
    const refusing = vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    // The configured restore misses a spy on happy-dom's storage: the next tests would find it full.
    onTestFinished(() => refusing.mockRestore());
    await expect(files.updateFileContent(note.id, 'does not fit')).rejects.toThrow('Document could not be stored');
    expect(files.getNodeById(note.id)!.content).toBe('fits');
  });

  it('opens the welcome document of a new tree, unless the user opened another while the samples were written', async () => {
    const quiet = await freshStore();
    expect(quiet.currentFile?.path).toBe('文档/欢迎使用 Zarel');

    localStorage.clear();
    setActivePinia(createPinia());
    const files = useFilesStore();
    // The user clicks the second sample row the moment it shows, while the others are still being written.
    const stop = watch(
      () => files.files.filter((node) => node.type === 'file')[1],
      (row) => {
        if (row) void files.setCurrentFile(row);
      },
      { flush: 'sync' },
    );
    await files.init();
    stop();
    expect(files.currentFile?.path).toBe('文档/工作/会议记录.md');
  });
});
