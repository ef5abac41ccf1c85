import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAutosaveController, type AutosaveOptions } from './autosaveController';

class Refused extends Error {}
class Gone extends Error {}

/** A store whose writes resolve or fail when the test says so. */
function fakeStore() {
  const disk = new Map<string, string>();
  const calls: Array<{ id: string; content: string; settle: (error?: Error) => void }> = [];
  let autoResolve = true;
  const save = vi.fn(
    (id: string, content: string) =>
      new Promise<void>((resolve, reject) => {
        const settle = (error?: Error) => {
          if (error) return reject(error);
          disk.set(id, content);
          resolve();
        };
        calls.push({ id, content, settle });
        if (autoResolve) settle();
      }),
  );
  return {
    disk,
    calls,
    save,
    hold: () => (autoResolve = false),
    release: () => (autoResolve = true),
  };
}

function setup(overrides: Partial<AutosaveOptions> = {}) {
  const store = fakeStore();
  const onError = vi.fn();
  const controller = createAutosaveController({
    save: store.save,
    isRefusal: (error) => error instanceof Refused,
    isGone: (error) => error instanceof Gone,
    onError,
    ...overrides,
  });
  return { store, controller, onError };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('autosave controller', () => {
  it('writes once after 3000 ms of quiet, restarting the wait on every change', async () => {
    const { store, controller } = setup();
    controller.open('a', 'v0');
    controller.change('v1');
    await vi.advanceTimersByTimeAsync(2900);
    controller.change('v2');
    await vi.advanceTimersByTimeAsync(2900);
    expect(store.save).not.toHaveBeenCalled();
    expect(controller.status.value).toBe('unsaved');
    await vi.advanceTimersByTimeAsync(100);
    expect(store.save).toHaveBeenCalledTimes(1);
    expect(store.disk.get('a')).toBe('v2');
    expect(controller.status.value).toBe('saved');
  });

  it('writes nothing when the content is back to what is stored', async () => {
    const { store, controller } = setup();
    controller.open('a', 'v0');
    controller.change('v1');
    controller.change('v0');
    expect(controller.status.value).toBe('saved');
    expect(await controller.flush()).toBe(true);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(store.save).not.toHaveBeenCalled();
  });

  it('saves at once on flush (Ctrl+S), without waiting for the quiet period', async () => {
    const { store, controller } = setup();
    controller.open('a', 'v0');
    controller.change('v1');
    expect(await controller.flush()).toBe(true);
    expect(store.disk.get('a')).toBe('v1');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(store.save).toHaveBeenCalledTimes(1);
  });

  it('shows "saving" until the write resolved, and "saved" only after', async () => {
    const { store, controller } = setup();
    store.hold();
    controller.open('a', 'v0');
    controller.change('v1');
    const done = controller.flush();
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.status.value).toBe('saving');
    controller.change('v2');
    expect(controller.status.value).toBe('unsaved');
    store.calls[0]!.settle();
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.status.value).toBe('unsaved');
    store.release();
    await done;
    expect(store.disk.get('a')).toBe('v1');
    expect(controller.status.value).toBe('unsaved');
    await vi.advanceTimersByTimeAsync(3000);
    expect(store.disk.get('a')).toBe('v2');
    expect(controller.status.value).toBe('saved');
  });

  it('keeps an edit that a write failed to store, shows the failure and retries every 3000 ms', async () => {
    const { store, controller, onError } = setup();
    store.hold();
    controller.open('a', 'v0');
    controller.change('v1');
    await vi.advanceTimersByTimeAsync(3000);
    store.calls[0]!.settle(new Error('disk full'));
    await vi.advanceTimersByTimeAsync(0);
    expect(controller.status.value).toBe('failed');
    expect(onError).toHaveBeenCalledWith('a', expect.any(Error));
    expect(store.disk.has('a')).toBe(false);

    await vi.advanceTimersByTimeAsync(3000);
    expect(store.calls).toHaveLength(2);
    store.calls[1]!.settle(new Error('still full'));
    await vi.advanceTimersByTimeAsync(3000);
    expect(store.calls).toHaveLength(3);
    expect(store.calls[2]!.content).toBe('v1');
    store.calls[2]!.settle();
    await vi.advanceTimersByTimeAsync(0);
    expect(store.disk.get('a')).toBe('v1');
    expect(controller.status.value).toBe('saved');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(store.calls).toHaveLength(3);
  });

  it('treats a refusal as pending, not failed, and tries again 3000 ms later', async () => {
    let refuse = true;
    const disk = new Map<string, string>();
    const save = vi.fn(async (id: string, content: string) => {
      if (refuse) throw new Refused('critical operation');
      disk.set(id, content);
    });
    const { controller, onError } = setup({ save });
    controller.open('a', 'v0');
    controller.change('v1');
    expect(await controller.flush()).toBe(false);
    expect(controller.status.value).toBe('unsaved');
    expect(onError).not.toHaveBeenCalled();
    refuse = false;
    await vi.advanceTimersByTimeAsync(2999);
    expect(disk.has('a')).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(disk.get('a')).toBe('v1');
    expect(controller.status.value).toBe('saved');
  });

  it('a newer edit made while a write fails is the one that is written next', async () => {
    const { store, controller } = setup();
    store.hold();
    controller.open('a', 'v0');
    controller.change('v1');
    void controller.flush();
    await vi.advanceTimersByTimeAsync(0);
    controller.change('v2');
    store.calls[0]!.settle(new Error('io'));
    store.release();
    expect(await controller.flush()).toBe(true);
    expect(store.disk.get('a')).toBe('v2');
  });

  it('flushing before opening another document saves the first; its failed edit survives the switch', async () => {
    const { store, controller } = setup();
    controller.open('a', 'a0');
    controller.change('a1');
    await controller.flush();
    expect(controller.open('b', 'b0')).toBe('b0');
    expect(store.disk.get('a')).toBe('a1');

    store.hold();
    controller.change('b1');
    const saved = controller.flush();
    await vi.advanceTimersByTimeAsync(0);
    store.calls.at(-1)!.settle(new Error('io'));
    expect(await saved).toBe(false);
    // Switching away and back shows the edit that is still pending.
    controller.open('a', 'a1');
    expect(controller.status.value).toBe('saved');
    expect(controller.open('b', 'b0')).toBe('b1');
    expect(controller.status.value).toBe('failed');
    store.release();
    await vi.advanceTimersByTimeAsync(3000);
    expect(store.disk.get('b')).toBe('b1');
    expect(controller.status.value).toBe('saved');
  });

  it('a read-only document never saves', async () => {
    const { store, controller } = setup();
    controller.open('a', '{"type":"unknownThing"}', false);
    expect(controller.status.value).toBe('readOnly');
    controller.change('{"type":"doc","content":[]}');
    expect(await controller.flush()).toBe(true);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(store.save).not.toHaveBeenCalled();
  });

  it('discard stops the timers and forgets unwritten edits', async () => {
    const { store, controller } = setup();
    controller.open('a', 'v0');
    controller.change('v1');
    expect(controller.hasPending()).toBe(true);
    controller.discard();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(store.save).not.toHaveBeenCalled();
    expect(controller.hasPending()).toBe(false);
    expect(controller.open('a', 'v0')).toBe('v0');
  });

  it('drops the edit of a document that is gone: no retries, no failure, nothing left pending', async () => {
    const { store, controller, onError } = setup();
    controller.open('a', 'v0');
    controller.change('v1');
    store.hold();
    const flushed = controller.flush();
    await vi.advanceTimersByTimeAsync(0);
    store.calls[0]!.settle(new Gone('Document not found'));
    expect(await flushed).toBe(true);
    expect(controller.hasPending()).toBe(false);
    expect(onError).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(30_000);
    expect(store.save).toHaveBeenCalledTimes(1);
  });

  it('forgets the pending edits of documents deleted for good, and stops retrying them', async () => {
    const { store, controller } = setup();
    controller.open('a', 'v0');
    controller.change('a1');
    controller.open('b', 'w0');
    controller.change('b1');
    store.hold();
    const flushed = controller.flush();
    await vi.advanceTimersByTimeAsync(0);
    store.calls[0]!.settle(new Error('disk full'));
    await vi.advanceTimersByTimeAsync(0);
    store.calls[1]!.settle(new Error('disk full'));
    expect(await flushed).toBe(false);
    expect(controller.hasPending()).toBe(true);
    controller.forget(['a', 'b']);
    expect(controller.hasPending()).toBe(false);
    expect(controller.status.value).toBe('saved');
    await vi.advanceTimersByTimeAsync(30_000);
    expect(store.save).toHaveBeenCalledTimes(2);
  });

  it("tells storage showing its own writes from a change made elsewhere, also a re-read that raced a write", async () => {
    const { store, controller } = setup();
    store.hold();
    controller.open('a', 'v0');
    controller.change('v1');
    const flushed = controller.flush();
    await vi.advanceTimersByTimeAsync(0);
    controller.change('v2');
    // v1 is being written, v2 waits for its turn; a read queued just before the write still gives v0.
    const whileWriting: Array<[string, boolean]> = [['v0', true], ['v1', true], ['v2', true], ['theirs', false]];
    for (const [content, own] of whileWriting) expect(controller.isOwn('a', content), content).toBe(own);

    store.release();
    store.calls[0]!.settle();
    await flushed;
    await controller.flush();
    expect(store.disk.get('a')).toBe('v2');
    // Once nothing is under way, an older text coming back (a restored revision) is news.
    const landed: Array<[string, boolean]> = [['v0', false], ['v1', false], ['v2', true], ['theirs', false]];
    for (const [content, own] of landed) expect(controller.isOwn('a', content), content).toBe(own);
  });
});
