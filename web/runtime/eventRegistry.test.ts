import { describe, expect, it, vi } from 'vitest';
import { createEventRegistry } from './eventRegistry';

describe('host event registry', () => {
  it('ends every subscription of an event with one off, and only that event', async () => {
    const unsubscribes = new Map<string, ReturnType<typeof vi.fn>[]>();
    const registry = createEventRegistry(async (name) => {
      const unsubscribe = vi.fn();
      unsubscribes.set(name, [...(unsubscribes.get(name) ?? []), unsubscribe]);
      return unsubscribe;
    });

    await registry.on('vault-file-changed', () => {});
    await registry.on('vault-file-changed', () => {});
    await registry.on('lock-vault', () => {});
    registry.off('vault-file-changed');

    const [first, second] = unsubscribes.get('vault-file-changed')!;
    expect(first).toHaveBeenCalledOnce();
    expect(second).toHaveBeenCalledOnce();
    expect(unsubscribes.get('lock-vault')![0]).not.toHaveBeenCalled();

    registry.off('vault-file-changed');
    expect(first).toHaveBeenCalledOnce();
  });

  it('warns about a failed subscription and registers nothing for it', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const unsubscribe = vi.fn();
    let attempt = 0;
    const registry = createEventRegistry(async () => {
      attempt += 1;
      if (attempt === 1) throw new Error('channel closed');
      return unsubscribe;
    });

    await registry.on('switch-vault', () => {});
    expect(warn).toHaveBeenCalledOnce();
    expect(String(warn.mock.calls[0]![0])).toContain('"switch-vault"');

    await registry.on('switch-vault', () => {});
    registry.off('switch-vault');
    expect(unsubscribe).toHaveBeenCalledOnce();
  });
});
