import { describe, expect, it, vi } from 'vitest';
import { createMemoryHistory, createRouter } from 'vue-router';
import { createAutosaveController } from './autosaveController';
import { createFlushGuard, guardEveryRouteChange } from './routeFlush';

const Page = { render: () => null };

/** The page's routes sharing one component, as in the application router. */
async function setup(save: (id: string, content: string) => Promise<void>, askToDiscard = vi.fn(async () => false)) {
  const router = createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/docs/:category', name: 'KnowledgeDocs', component: Page },
      { path: '/recent', name: 'RecentDocs', component: Page },
      { path: '/trash', name: 'TrashDocs', component: Page },
      { path: '/dashboard', name: 'Dashboard', component: Page },
    ],
  });
  await router.push('/docs/notes');
  const autosave = createAutosaveController({ save, delayMs: 60_000 });
  const remove = guardEveryRouteChange(router, createFlushGuard(autosave, askToDiscard));
  return { router, autosave, remove, askToDiscard };
}

describe('flushing pending edits on route changes', () => {
  it('writes the pending edit before each of several changes between the page views, not only the first', async () => {
    const disk = new Map<string, string>();
    const { router, autosave } = await setup(async (id, content) => void disk.set(id, content));
    autosave.open('a', 'v0');
    const steps: Array<[string, string]> = [
      ['v1', '/docs/snippets'],
      ['v2', '/recent'],
      ['v3', '/docs/diaries'],
      ['v4', '/dashboard'],
    ];
    for (const [content, path] of steps) {
      autosave.change(content);
      await router.push(path);
      expect(router.currentRoute.value.fullPath).toBe(path);
      expect(disk.get('a')).toBe(content);
    }
  });

  it('stays when the edit cannot be written and the user keeps it; leaves and drops it when the user agrees', async () => {
    const save = vi.fn(async () => {
      throw new Error('disk full');
    });
    const { router, autosave, askToDiscard } = await setup(save);
    autosave.open('a', 'v0');
    autosave.change('v1');
    await router.push('/docs/snippets');
    expect(router.currentRoute.value.fullPath).toBe('/docs/notes');
    expect(autosave.hasPending()).toBe(true);

    askToDiscard.mockResolvedValueOnce(true);
    await router.push('/trash');
    expect(router.currentRoute.value.fullPath).toBe('/trash');
    expect(autosave.hasPending()).toBe(false);
    expect(askToDiscard).toHaveBeenCalledTimes(2);
  });

  it('no longer guards once removed', async () => {
    const save = vi.fn(async () => undefined);
    const { router, autosave, remove } = await setup(save);
    autosave.open('a', 'v0');
    autosave.change('v1');
    remove();
    await router.push('/recent');
    expect(save).not.toHaveBeenCalled();
    autosave.discard();
  });
});
