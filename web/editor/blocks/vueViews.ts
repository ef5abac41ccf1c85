// The custom blocks' views are Vue components (the editor framework's Vue node
// views). They need the page's app context (catalogue, stores) and mount only
// in an editor that knows the component owning it.
import type { Editor } from '@tiptap/vue-3';
import { type ComponentInternalInstance, getCurrentInstance } from 'vue';

/** What the framework reads from the owning component; `provides` is the instance's own, not typed by Vue. */
type OwningInstance = ComponentInternalInstance & { provides: Record<string | symbol, unknown> };

/**
 * For a component's setup: gives the function that lets an editor mount the
 * blocks' Vue views with this component's context, then puts its document in
 * with `load`. The framework's content component does the same when it adopts
 * an editor, but only after the editor drew its document once without them;
 * done before the document is put in, every view is drawn once.
 *
 * `load` runs once Vue's current flush is over: called from a mounted hook, the
 * views' own mounted hooks would wait for that flush, so blocks with content
 * (code, callouts) would take their content element only after the editor drew
 * into another one, and the editor would draw every one of them again.
 */
export function useBlockViews(): (editor: Editor, load: () => void) => void {
  const instance = getCurrentInstance() as OwningInstance | null;
  if (!instance) throw new Error('useBlockViews must be called from a component setup');
  return (editor, load) => {
    editor.contentComponent = instance as unknown as Editor['contentComponent'];
    editor.appContext = { ...instance.appContext, provides: instance.provides };
    editor.createNodeViews();
    queueMicrotask(() => {
      if (!editor.isDestroyed) load();
    });
  };
}
