// A menu or panel that closes when the user presses outside it or Escape.
import { onBeforeUnmount, type Ref, watch } from 'vue';

/** Closes `open` on a press outside `root()` or on Escape, listening only while it is open. */
export function useDismiss(open: Ref<boolean>, root: () => HTMLElement | undefined): void {
  function onPointerDown(event: PointerEvent) {
    if (!root()?.contains(event.target as Node)) open.value = false;
  }
  // Claimed, so that a dialog the menu sits in stays open.
  function onKeydown(event: KeyboardEvent) {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    open.value = false;
  }
  watch(open, (isOpen) => {
    if (isOpen) {
      document.addEventListener('pointerdown', onPointerDown, true);
      document.addEventListener('keydown', onKeydown, true);
    } else {
      document.removeEventListener('pointerdown', onPointerDown, true);
      document.removeEventListener('keydown', onKeydown, true);
    }
  });
  onBeforeUnmount(() => (open.value = false));
}
