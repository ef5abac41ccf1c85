import { describe, expect, it, vi } from 'vitest';
import { lazyModule } from './lazyModule';

describe('lazyModule', () => {
  it('imports once however often it is asked, and only when asked', async () => {
    const importer = vi.fn(async () => ({ value: 42 }));
    const lazy = lazyModule(importer);
    expect(importer).not.toHaveBeenCalled();
    expect(lazy.loaded).toBeUndefined();
    const [a, b] = await Promise.all([lazy.load(), lazy.load()]);
    expect(a).toBe(b);
    expect(await lazy.load()).toBe(a);
    expect(lazy.loaded).toBe(a);
    expect(importer).toHaveBeenCalledTimes(1);
  });

  it('tries again after a failed import, and a preload failure is kept for the next load', async () => {
    const importer = vi.fn<() => Promise<string>>().mockRejectedValueOnce(new Error('chunk missing')).mockResolvedValue('ok');
    const lazy = lazyModule(importer);
    lazy.preload();
    await vi.waitFor(() => expect(importer).toHaveBeenCalledTimes(1));
    expect(await lazy.load()).toBe('ok');
    expect(importer).toHaveBeenCalledTimes(2);
  });
});
