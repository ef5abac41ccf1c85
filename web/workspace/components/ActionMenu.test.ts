// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createApp, h, nextTick } from 'vue';
import ActionMenu from './ActionMenu.vue';

function mountMenu(onChoose: () => void) {
  const host = document.createElement('div');
  document.body.append(host);
  const app = createApp(() =>
    h(ActionMenu, { label: 'Import', testId: 'menu' }, () => [h('button', { type: 'button', 'data-testid': 'item', onClick: onChoose }, 'CSV')]),
  );
  app.mount(host);
  const query = (testId: string) => document.querySelector<HTMLElement>(`[data-testid=${testId}]`);
  return { query, unmount: () => app.unmount() };
}

afterEach(() => {
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

describe('action menu', () => {
  it.each([
    ['a moment after the list appeared', 50],
    // Scripted input can be this fast; Vue drops a parent's handler for it.
    ['in the same millisecond the list appeared', 0],
  ])('runs the chosen action and closes when an item is chosen %s', async (_, laterMs) => {
    let now = 1_000_000;
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    const chosen = vi.fn();
    const { query, unmount } = mountMenu(chosen);
    query('menu')!.click();
    await nextTick();
    expect(query('menu')!.getAttribute('aria-expanded')).toBe('true');
    now += laterMs;
    query('item')!.click();
    await nextTick();
    expect(chosen).toHaveBeenCalledOnce();
    expect(query('menu-list')).toBeNull();
    expect(query('menu')!.getAttribute('aria-expanded')).toBe('false');
    unmount();
  });

  it('closes on a press outside and on Escape, and stops listening once unmounted open', async () => {
    const { query, unmount } = mountMenu(() => undefined);
    const press = () => document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }));
    query('menu')!.click();
    await nextTick();
    press();
    await nextTick();
    expect(query('menu-list')).toBeNull();

    query('menu')!.click();
    await nextTick();
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await nextTick();
    expect(query('menu-list')).toBeNull();

    query('menu')!.click();
    await nextTick();
    const removed = vi.spyOn(window, 'removeEventListener');
    unmount();
    expect(removed.mock.calls.map(([type]) => type).sort()).toEqual(['click', 'keydown', 'pointerdown']);
  });
});
