// Component tests in a simulated page: a component mounted with the app's
// stores and message catalogue, and fields changed as a user's typing would.
import { createPinia, type Pinia } from 'pinia';
import { type Component, createApp, h, nextTick } from 'vue';
import { createAppI18n } from '../i18n';

export interface MountedComponent {
  root: HTMLElement;
  i18n: ReturnType<typeof createAppI18n>;
}

const mounted = new Set<() => void>();

/** Mounts `component` in a new element of the page, with a fresh store (or `pinia`) and the catalogue. */
export async function mountInPage(
  component: Component,
  props: Record<string, unknown> = {},
  pinia: Pinia = createPinia(),
): Promise<MountedComponent> {
  const i18n = createAppI18n();
  const app = createApp({ render: () => h(component, props) });
  app.use(pinia).use(i18n);
  const root = document.createElement('div');
  document.body.append(root);
  app.mount(root);
  mounted.add(() => {
    app.unmount();
    root.remove();
  });
  await nextTick();
  return { root, i18n };
}

/** Unmounts everything mounted so far; for `afterEach`. */
export function unmountAll(): void {
  for (const unmount of mounted) unmount();
  mounted.clear();
}

export function fieldOf(root: HTMLElement, testId: string): HTMLInputElement | HTMLSelectElement {
  return root.querySelector(`[data-testid="${testId}"]`) as HTMLInputElement | HTMLSelectElement;
}

/** Sets a field's value and tells the page, as typing or choosing does. */
export async function changeField(root: HTMLElement, testId: string, value: string): Promise<void> {
  const element = fieldOf(root, testId);
  element.value = value;
  element.dispatchEvent(new Event(element instanceof HTMLSelectElement ? 'change' : 'input'));
  await nextTick();
  await nextTick();
}
