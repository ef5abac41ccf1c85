// How a block's view shows a secret's plain value: a field's value or an
// element's text, set by this directive rather than by a Vue binding, so that
// Vue keeps no copy of it on the element, and emptied as the element goes.
// The web engine keeps the fields typed into alive after they left the page
// (for its undo history), and what they held would outlive the vault's lock.
import type { ObjectDirective } from 'vue';

function show(element: HTMLElement, text: string): void {
  if (element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement) {
    if (element.value !== text) element.value = text;
  } else if (element.textContent !== text) element.textContent = text;
}

export const vSecretValue: ObjectDirective<HTMLElement, string> = {
  mounted: (element, { value }) => show(element, value),
  updated: (element, { value }) => show(element, value),
  beforeUnmount(element, binding) {
    show(element, '');
    // The binding stays with the view's last drawing, which outlives the element.
    binding.value = '';
    binding.oldValue = '';
  },
};
