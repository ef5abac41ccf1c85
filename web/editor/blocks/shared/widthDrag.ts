// Resizing a block by a handle on its right edge: the width follows the
// pointer, never below a minimum, and is written once the pointer is released.
import { ref } from 'vue';

export function useWidthDrag(minimum: number, element: () => HTMLElement | undefined, commit: (width: number) => void) {
  const dragWidth = ref<number | null>(null);

  function start(event: PointerEvent): void {
    const target = element();
    if (!target || event.button !== 0) return;
    event.preventDefault();
    const handle = event.currentTarget as HTMLElement;
    handle.setPointerCapture(event.pointerId);
    const left = target.getBoundingClientRect().left;
    const move = (moved: PointerEvent) => (dragWidth.value = Math.max(minimum, Math.round(moved.clientX - left)));
    const end = () => {
      handle.removeEventListener('pointermove', move);
      handle.removeEventListener('pointerup', end);
      handle.removeEventListener('pointercancel', end);
      if (dragWidth.value !== null) commit(dragWidth.value);
      dragWidth.value = null;
    };
    handle.addEventListener('pointermove', move);
    handle.addEventListener('pointerup', end);
    handle.addEventListener('pointercancel', end);
  }

  return { dragWidth, start };
}

/** A stored width as CSS: numbers are pixels; anything but a plain pixel length is ignored. */
export function cssWidth(width: unknown, minimum: number): string | undefined {
  const pixels = typeof width === 'number' ? width : typeof width === 'string' ? Number(/^(\d+(?:\.\d+)?)(px)?$/.exec(width.trim())?.[1]) : Number.NaN;
  return Number.isFinite(pixels) ? `${Math.max(minimum, pixels)}px` : undefined;
}
