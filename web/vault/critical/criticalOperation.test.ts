import { describe, expect, it, vi } from 'vitest';
import { ANOTHER_OPERATION_RUNNING, createCriticalOperationRegistry } from './criticalOperation';
import { overlayCount, overlayPercent } from './criticalProgress';

function recordingRegistry(send?: (active: boolean, reason: string | undefined) => Promise<void>) {
  const sent: Array<[boolean, string | undefined]> = [];
  const registry = createCriticalOperationRegistry(async (active, reason) => {
    sent.push([active, reason]);
    await send?.(active, reason);
  });
  return { registry, sent };
}

describe('critical operation registry', () => {
  it('refuses an exclusive operation while another runs and keeps showing the first', async () => {
    const { registry, sent } = recordingRegistry();
    const endUpload = registry.begin('Uploading to cloud', { exclusive: true, progress: { percent: 5 } });
    expect(endUpload).not.toBeNull();
    expect(registry.begin('Downloading from cloud', { exclusive: true })).toBeNull();
    expect(registry.activeOperation.value?.reason).toBe('Uploading to cloud');
    expect(registry.isActive.value).toBe(true);

    endUpload!();
    endUpload!();
    await registry.published();
    expect(registry.isActive.value).toBe(false);
    expect(sent).toEqual([
      [true, 'Uploading to cloud'],
      [false, undefined],
    ]);
  });

  it('shows the newest of overlapping operations and merges progress updates', async () => {
    const { registry, sent } = recordingRegistry();
    const first = registry.begin('first')!;
    const second = registry.begin('second', { kind: 'update', progress: { total: 10 } })!;
    second.update({ current: 4, detail: 'docs/d_1.enc' });
    expect(registry.activeOperation.value).toMatchObject({
      reason: 'second',
      kind: 'update',
      progress: { total: 10, current: 4, detail: 'docs/d_1.enc' },
    });
    second();
    expect(registry.activeOperation.value?.reason).toBe('first');
    first();
    await registry.published();
    // Progress updates are not sent to the host.
    expect(sent).toEqual([
      [true, 'first'],
      [true, 'second'],
      [true, 'first'],
      [false, undefined],
    ]);
  });

  it('sends changes in order, one after another, past a failed send', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    let releaseFirst!: () => void;
    const firstSend = new Promise<void>((resolve) => (releaseFirst = resolve));
    const log: string[] = [];
    let calls = 0;
    const { registry } = recordingRegistry(async (active) => {
      calls += 1;
      log.push(`start ${active}`);
      if (calls === 1) await firstSend;
      if (calls === 2) throw new Error('host gone');
      log.push(`done ${active}`);
    });
    const end = registry.begin('sync')!;
    end();
    registry.begin('again');
    await Promise.resolve();
    expect(log).toEqual(['start true']);
    releaseFirst();
    await registry.published();
    expect(log).toEqual(['start true', 'done true', 'start false', 'start true', 'done true']);
    expect(warn).toHaveBeenCalledWith('[CriticalOperation] Failed to publish native critical-operation state', expect.any(Error));
    warn.mockRestore();
  });

  it('runs a task inside an operation that ends even when the task fails', async () => {
    const { registry } = recordingRegistry();
    await expect(
      registry.run('restore', async () => {
        expect(registry.isActive.value).toBe(true);
        await expect(registry.run('other', async () => 1, { exclusive: true })).rejects.toThrow(
          ANOTHER_OPERATION_RUNNING,
        );
        throw new Error('network down');
      }),
    ).rejects.toThrow('network down');
    expect(registry.isActive.value).toBe(false);
  });

  it('finishes the before-run work, with input already blocked, before the task; a failure there cancels the task', async () => {
    const { registry } = recordingRegistry();
    const log: string[] = [];
    const remove = registry.onBeforeRun(async () => {
      log.push(`before, active ${registry.isActive.value}`);
      await new Promise((resolve) => setTimeout(resolve, 5));
      log.push('before done');
    });
    await registry.run('upload', async () => void log.push('task'));
    expect(log).toEqual(['before, active true', 'before done', 'task']);

    remove();
    const removeFailing = registry.onBeforeRun(async () => {
      throw new Error('manifest not saved');
    });
    const task = vi.fn(async () => {});
    await expect(registry.run('upload', task)).rejects.toThrow('manifest not saved');
    expect(task).not.toHaveBeenCalled();
    expect(registry.isActive.value).toBe(false);
    removeFailing();
  });
});

describe('overlay progress', () => {
  it.each([
    [{ total: 200, current: 3 }, 5, { current: 3, total: 200 }],
    [{ total: 200, current: 150 }, 75, { current: 150, total: 200 }],
    [{ total: 10, current: 12 }, 100, { current: 10, total: 10 }],
    [{ percent: 42.4 }, 42, null],
    [{ total: 0, current: 0, percent: 5 }, 5, { current: 0, total: 0 }],
    [{ percent: 250 }, 100, null],
    [undefined, 5, null],
  ])('%j gives %d percent', (progress, percent, count) => {
    expect(overlayPercent(progress)).toBe(percent);
    expect(overlayCount(progress)).toEqual(count);
  });
});
