// A menu or panel that closes when the user presses outside it or Escape.
import { onBeforeUnmount, type Ref, watch } from 'vue';

/**
 * Closes `open` on a press outside `root()` or on Escape, and, given `choices()`, on a click
 * inside it; listening only while it is open.
 */
export function useDismiss(open: Ref<boolean>, root: () => HTMLElement | undefined, choices?: () => HTMLElement | undefined): void {
  function onPointerDown(event: PointerEvent) {
    if (!root()?.contains(event.target as Node)) open.value = false;
  }
  // Heard before the page's own listeners, and claimed: Escape closes the menu, not the dialog it sits in.
  function onKeydown(event: KeyboardEvent) {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    open.value = false;
  }
  // A plain listener rather than the list's own handler: Vue skips a parent's handler for a
  // click in the same millisecond the list appeared, which left it open over what was chosen.
  function onClick(event: MouseEvent) {
    if (choices?.()?.contains(event.target as Node)) open.value = false;
  }
  function listen(isOpen: boolean) {
    const method = isOpen ? 'addEventListener' : 'removeEventListener';
    window[method]('pointerdown', onPointerDown as EventListener, true);
    window[method]('keydown', onKeydown as EventListener, true);
    if (choices) window[method]('click', onClick as EventListener);
  }
  watch(open, listen);
  // The watcher stops with the component before it could run again, so an open one lets go here.
  onBeforeUnmount(() => {
    if (open.value) listen(false);
    open.value = false;
  });
}
