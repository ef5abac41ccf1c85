// The page stays mounted while the route moves between its views, so a
// per-route leave guard would only see the first change. A global guard,
// installed while the page lives, sees every one.
import type { Router } from 'vue-router';
import type { AutosaveController } from './autosaveController';

/** Writes pending edits; when they cannot be written, asks whether to drop them (false stays). */
export function createFlushGuard(
  autosave: Pick<AutosaveController, 'flush' | 'discard'>,
  askToDiscard: () => Promise<boolean>,
): () => Promise<boolean> {
  return async () => {
    if (await autosave.flush()) return true;
    if (!(await askToDiscard())) return false;
    autosave.discard();
    return true;
  };
}

/** Runs `guard` before every route change until the returned function is called. */
export function guardEveryRouteChange(router: Router, guard: () => Promise<boolean>): () => void {
  return router.beforeEach((to, from) => (to.fullPath === from.fullPath ? true : guard()));
}
