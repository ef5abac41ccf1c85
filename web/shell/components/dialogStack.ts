// Open dialogs in the order they opened: Escape belongs to the one on top,
// so a prompt opened over a dialog closes alone.

type EscapeHandler = () => void;

const stack: EscapeHandler[] = [];

function onKeydown(event: KeyboardEvent): void {
  // A menu, popover or field inside the dialog that handled Escape itself keeps it.
  if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing) return;
  const top = stack[stack.length - 1];
  if (!top) return;
  event.preventDefault();
  top();
}

/** Puts a dialog on top of the stack; gives the function that takes it off. */
export function onTopmostEscape(handler: EscapeHandler): () => void {
  if (stack.length === 0) document.addEventListener('keydown', onKeydown);
  stack.push(handler);
  return () => {
    const index = stack.lastIndexOf(handler);
    if (index >= 0) stack.splice(index, 1);
    if (stack.length === 0) document.removeEventListener('keydown', onKeydown);
  };
}
