// The autosave cycle of the editor page. An edit stays pending until a write
// of it resolved: a refused or failed write keeps it and tries again, and
// opening another document leaves other documents' pending edits in place.
import { readonly, ref } from 'vue';

export type SaveStatus = 'saved' | 'saving' | 'unsaved' | 'failed' | 'readOnly';

export const AUTOSAVE_DELAY_MS = 3000;
export const RETRY_DELAY_MS = 3000;

export interface AutosaveOptions {
  /** Writes the content string; resolves only once it is stored. */
  save(id: string, content: string): Promise<void>;
  /** A refusal (nothing written, try later) rather than a failure. */
  isRefusal?(error: unknown): boolean;
  /** The document no longer exists: its edit can never be written and is dropped. */
  isGone?(error: unknown): boolean;
  onError?(id: string, error: unknown): void;
  delayMs?: number;
  retryMs?: number;
}

export function createAutosaveController(options: AutosaveOptions) {
  const delayMs = options.delayMs ?? AUTOSAVE_DELAY_MS;
  const retryMs = options.retryMs ?? RETRY_DELAY_MS;
  const status = ref<SaveStatus>('saved');

  let currentId: string | null = null;
  let readOnly = false;
  const stored = new Map<string, string>();
  const pending = new Map<string, string>();
  const writing = new Map<string, string>();
  const failed = new Set<string>();
  let quietTimer: ReturnType<typeof setTimeout> | undefined;
  let retryTimer: ReturnType<typeof setTimeout> | undefined;
  // One write at a time, in the order asked.
  let queue: Promise<void> = Promise.resolve();

  function refresh(): void {
    const id = currentId;
    if (id === null) status.value = 'saved';
    else if (readOnly) status.value = 'readOnly';
    else if (pending.has(id)) status.value = failed.has(id) ? 'failed' : 'unsaved';
    else if (writing.has(id)) status.value = 'saving';
    else status.value = 'saved';
  }

  /** What the document holds once the write under way (if any) lands. */
  function latest(id: string): string | undefined {
    return writing.get(id) ?? stored.get(id);
  }

  async function writeOne(id: string): Promise<void> {
    const content = pending.get(id);
    if (content === undefined) return;
    pending.delete(id);
    if (content === latest(id)) {
      refresh();
      return;
    }
    writing.set(id, content);
    refresh();
    try {
      await options.save(id, content);
      stored.set(id, content);
      failed.delete(id);
    } catch (error) {
      if (options.isGone?.(error)) {
        forgetDocument(id);
        return;
      }
      // A newer edit made meanwhile wins over the one that did not land.
      if (!pending.has(id)) pending.set(id, content);
      if (options.isRefusal?.(error)) failed.delete(id);
      else {
        failed.add(id);
        options.onError?.(id, error);
      }
    } finally {
      writing.delete(id);
      refresh();
    }
  }

  function forgetDocument(id: string): void {
    pending.delete(id);
    failed.delete(id);
    stored.delete(id);
  }

  function scheduleRetry(): void {
    clearTimeout(retryTimer);
    retryTimer = pending.size > 0 ? setTimeout(() => void flush(), retryMs) : undefined;
  }

  /** Writes every pending edit now; gives whether nothing is left pending. */
  function flush(): Promise<boolean> {
    clearTimeout(quietTimer);
    quietTimer = undefined;
    clearTimeout(retryTimer);
    retryTimer = undefined;
    queue = queue.then(async () => {
      for (const id of [...pending.keys()]) await writeOne(id);
    });
    return queue.then(() => {
      scheduleRetry();
      return pending.size === 0;
    });
  }

  /**
   * Shows a document: `content` is what storage holds. Gives the text to put
   * in the editor, which is an edit of it not yet stored when there is one.
   */
  function open(id: string | null, content = '', editable = true): string {
    currentId = id;
    readOnly = !editable;
    if (id !== null) stored.set(id, content);
    refresh();
    return id === null ? content : (pending.get(id) ?? content);
  }

  /** A new content string from the editor of the current document. */
  function change(content: string): void {
    const id = currentId;
    if (id === null || readOnly) return;
    if (content === latest(id)) pending.delete(id);
    else pending.set(id, content);
    refresh();
    clearTimeout(quietTimer);
    quietTimer = setTimeout(() => void flush(), delayMs);
  }

  /** Stops the timers and forgets unwritten edits: for a vault that locks or a page left on purpose. */
  function discard(): void {
    clearTimeout(quietTimer);
    clearTimeout(retryTimer);
    quietTimer = retryTimer = undefined;
    pending.clear();
    failed.clear();
    refresh();
  }

  /** Drops the edits of documents that were deleted for good: there is nothing left to write them to. */
  function forget(ids: Iterable<string>): void {
    for (const id of ids) forgetDocument(id);
    if (pending.size === 0) {
      clearTimeout(retryTimer);
      retryTimer = undefined;
    }
    refresh();
  }

  return {
    status: readonly(status),
    open,
    change,
    flush,
    discard,
    forget,
    hasPending: () => pending.size > 0 || writing.size > 0,
    /**
     * Whether storage content of a document is this controller's own doing: written, an edit on
     * its way, or what a write under way replaces (a read queued just before that write gives it).
     */
    isOwn: (id: string, content: string) =>
      content === latest(id) || content === pending.get(id) || (writing.has(id) && content === stored.get(id)),
  };
}

export type AutosaveController = ReturnType<typeof createAutosaveController>;
