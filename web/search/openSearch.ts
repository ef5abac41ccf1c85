// How the global search is asked for: the window event the title bar's
// button dispatches, and Ctrl/Cmd+Shift+F.
export const OPEN_SEARCH_EVENT = 'zarel-open-search';

export function requestSearch(): void {
  window.dispatchEvent(new CustomEvent(OPEN_SEARCH_EVENT));
}

export function isSearchShortcut(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>): boolean {
  return (event.ctrlKey || event.metaKey) && event.shiftKey && !event.altKey && event.key.toLowerCase() === 'f';
}
