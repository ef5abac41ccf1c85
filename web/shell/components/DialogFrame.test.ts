// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { createApp, defineComponent, h, nextTick, ref } from 'vue';
import { createAppI18n } from '../i18n';
import ActionMenu from '../../workspace/components/ActionMenu.vue';
import DialogFrame from './DialogFrame.vue';

/** Two dialogs, the second opened over the first, each closing by taking itself away. */
function mountStack(innerProps: Record<string, unknown> = {}) {
  const outerOpen = ref(true);
  const innerOpen = ref(true);
  const Root = defineComponent(() => () => [
    outerOpen.value ? h(DialogFrame, { title: 'outer', onClose: () => (outerOpen.value = false) }) : null,
    innerOpen.value ? h(DialogFrame, { title: 'inner', ...innerProps, onClose: () => (innerOpen.value = false) }) : null,
  ]);
  const host = document.createElement('div');
  document.body.append(host);
  const app = createApp(Root).use(createAppI18n());
  app.mount(host);
  return { outerOpen, innerOpen, unmount: () => app.unmount() };
}

const pressEscape = async (target: EventTarget = document) => {
  target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
  await nextTick();
};

describe('Escape on dialogs', () => {
  it('closes the dialog on top first, then the one under it', async () => {
    const { outerOpen, innerOpen, unmount } = mountStack();
    await pressEscape();
    expect([outerOpen.value, innerOpen.value]).toEqual([true, false]);
    await pressEscape();
    expect([outerOpen.value, innerOpen.value]).toEqual([false, false]);
    unmount();
  });

  it.each([
    ['one that keeps its form from a press outside', { closeOnOutsideClick: false }],
    ['one that cannot be closed', { closable: false }],
  ])('leaves %s open, and the dialog under it too', async (_, innerProps) => {
    const { outerOpen, innerOpen, unmount } = mountStack(innerProps);
    await pressEscape();
    expect([outerOpen.value, innerOpen.value]).toEqual([true, true]);
    unmount();
  });

  it('leaves an Escape that something inside the dialog handled', async () => {
    const { outerOpen, innerOpen, unmount } = mountStack();
    const event = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    event.preventDefault();
    document.dispatchEvent(event);
    await nextTick();
    expect([outerOpen.value, innerOpen.value]).toEqual([true, true]);
    unmount();
  });

  it('closes an open menu inside the dialog first, and the dialog with the next Escape', async () => {
    const open = ref(true);
    const menu = () => h(ActionMenu, { label: 'Export', testId: 'menu' }, () => [h('button', { type: 'button' }, 'CSV')]);
    const host = document.createElement('div');
    document.body.append(host);
    const app = createApp(() => (open.value ? h(DialogFrame, { title: 'settings', onClose: () => (open.value = false) }, menu) : null));
    app.use(createAppI18n()).mount(host);
    document.querySelector<HTMLElement>('[data-testid=menu]')!.click();
    await nextTick();
    expect(document.querySelector('[data-testid=menu-list]')).not.toBeNull();
    await pressEscape(document.querySelector('[data-testid=menu]')!);
    expect([open.value, document.querySelector('[data-testid=menu-list]')]).toEqual([true, null]);
    await pressEscape();
    expect(open.value).toBe(false);
    app.unmount();
  });
});
