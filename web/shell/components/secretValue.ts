// How a view shows a secret — a password field's value, a revealed secret's
// text: set by this directive rather than by a Vue binding or v-model, so that
// Vue keeps no copy of it (v-model keeps the value before the last one: the
// typed password, once the field is emptied), and emptied as the element goes.
// The web engine keeps the fields typed into alive after they left the page;
// the element lets go of its listeners and of the view's other elements then,
// as they reach the view and, through it, the editor and its document.
import type { DirectiveBinding, ObjectDirective } from 'vue';

type Listener = Parameters<HTMLElement['addEventListener']>;

interface Hung {
  listeners: Listener[];
  /** The element's own properties before the view put anything on it. */
  ownKeys: Set<PropertyKey>;
}

const hungOn = new WeakMap<HTMLElement, Hung>();

function show(element: HTMLElement, binding: DirectiveBinding<string>): void {
  const text = binding.value;
  if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) {
    if (element.value !== text) element.value = text;
  } else if (element.textContent !== text) element.textContent = text;
  binding.oldValue = '';
}

/** Notes what the view hangs on `element` (it does so right after this): its listeners and properties. */
function track(element: HTMLElement): void {
  const hung: Hung = { listeners: [], ownKeys: new Set(Reflect.ownKeys(element)) };
  hungOn.set(element, hung);
  element.addEventListener = (...listener: Listener) => {
    hung.listeners.push(listener);
    HTMLElement.prototype.addEventListener.apply(element, listener);
  };
}

/** Takes off the element what the view hung on it. */
function letGo(element: HTMLElement): void {
  const hung = hungOn.get(element);
  if (!hung) return;
  hungOn.delete(element);
  for (const [type, listener, options] of hung.listeners) element.removeEventListener(type, listener, options);
  for (const key of Reflect.ownKeys(element)) if (!hung.ownKeys.has(key)) Reflect.deleteProperty(element, key);
}

export const vSecretValue: ObjectDirective<HTMLElement, string> = {
  created: track,
  mounted: show,
  updated: show,
  beforeUnmount(element, binding) {
    // The binding stays with the view's last drawing, which outlives the element.
    binding.value = '';
    show(element, binding);
    letGo(element);
  },
  // Out of the page, the view's elements still hang together: alone, the field reaches none of them.
  unmounted: (element) => element.remove(),
};
