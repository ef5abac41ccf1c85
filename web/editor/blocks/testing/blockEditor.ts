// A document editor with the blocks' views, mounted in a simulated page with
// the app's stores and catalogue, for the blocks' component tests.
import type { JSONContent } from '@tiptap/core';
import { Editor } from '@tiptap/vue-3';
import type { Pinia } from 'pinia';
import { createPinia } from 'pinia';
import { defineComponent, h, nextTick, onBeforeUnmount, onMounted, ref } from 'vue';
import { createEditorExtensions } from '../../extensions';
import { loadDocument } from '../../loadDocument';
import { mountInPage } from '../../../shell/testing/pageMount';
import { useBlockViews } from '../vueViews';

export interface MountedBlockEditor {
  editor: Editor;
  root: HTMLElement;
  i18n: Awaited<ReturnType<typeof mountInPage>>['i18n'];
}

/** Mounts an editor on `content` (a list of blocks); resolves once its views are drawn. */
export async function mountBlockEditor(content: JSONContent[], options: { pinia?: Pinia; editable?: boolean } = {}): Promise<MountedBlockEditor> {
  let created: Editor | undefined;
  const Host = defineComponent({
    setup() {
      const host = ref<HTMLElement>();
      const attach = useBlockViews();
      onMounted(() => {
        created = new Editor({ element: host.value!, extensions: createEditorExtensions(), editable: options.editable ?? true });
        const editor = created;
        // As the page loads a document: outside the undo history.
        attach(editor, () => loadDocument(editor, { type: 'doc', content }));
      });
      onBeforeUnmount(() => created?.destroy());
      return () => h('div', { ref: host });
    },
  });
  const { root, i18n } = await mountInPage(Host, {}, options.pinia ?? createPinia());
  await nextTick();
  return { editor: created!, root, i18n };
}

/** Lets promises and two rounds of rendering settle. */
export async function settle(): Promise<void> {
  for (let round = 0; round < 3; round++) {
    await new Promise((done) => setTimeout(done, 0));
    await nextTick();
  }
}
