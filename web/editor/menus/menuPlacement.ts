// Where the editor's pop-up menus go so that they stay inside the window.

export interface Size {
  width: number;
  height: number;
}

/** The gap kept between a menu and the window's edges. */
export const MENU_MARGIN = 12;
/** How wide a submenu is taken to be when deciding its side. */
export const SUBMENU_WIDTH = 180;
export const BLOCK_SUBMENU_WIDTH = 220;
/** A submenu closes this long after the pointer left both it and its item. */
export const SUBMENU_CLOSE_DELAY_MS = 120;

function clamp(value: number, low: number, high: number): number {
  return Math.max(low, Math.min(value, Math.max(low, high)));
}

/**
 * A menu opened at a point: below it, unless it does not fit there and there
 * is more room above (then it ends 8 px above the point), clamped into the window.
 */
export function placeMenuAtPoint(x: number, y: number, menu: Size, viewport: Size): { x: number; y: number } {
  const roomBelow = viewport.height - y - MENU_MARGIN;
  const roomAbove = y - MENU_MARGIN;
  let top = y;
  if (roomBelow < menu.height && roomAbove > roomBelow) top = Math.max(MENU_MARGIN, y - menu.height - 8);
  return {
    x: clamp(x, MENU_MARGIN, viewport.width - menu.width - MENU_MARGIN),
    y: clamp(top, MENU_MARGIN, viewport.height - menu.height - MENU_MARGIN),
  };
}

/** Whether a submenu of a menu whose left edge is at `left` opens to the left. */
export function submenuOpensLeft(left: number, menuWidth: number, viewportWidth: number, submenuWidth = SUBMENU_WIDTH): boolean {
  return left + menuWidth + submenuWidth + MENU_MARGIN > viewportWidth;
}

/** How far a submenu beside an item whose top is at `itemTop` moves up to stay in the window (0 or less). */
export function submenuShift(itemTop: number, submenuHeight: number, viewportHeight: number): number {
  const overflow = itemTop - 4 + submenuHeight + MENU_MARGIN - viewportHeight;
  return overflow > 0 ? -Math.min(overflow, Math.max(0, itemTop - 4 - MENU_MARGIN)) : 0;
}

export interface BlockMenuPlacement {
  top: number;
  left: number;
  maxHeight: number;
  above: boolean;
}

/**
 * The block menu beside its handle: above the handle when the room below is
 * short of the menu (or of 240 px) and there is more room above, else below;
 * at most as tall as the chosen room allows.
 */
export function placeBlockMenu(handle: DOMRect | { top: number; bottom: number; left: number }, menu: Size, viewport: Size): BlockMenuPlacement {
  const roomBelow = viewport.height - handle.bottom - MENU_MARGIN;
  const roomAbove = handle.top - MENU_MARGIN;
  const above = roomBelow < Math.min(menu.height + 8, 240) && roomAbove > roomBelow;
  const maxHeight = Math.max(180, (above ? roomAbove : roomBelow) - 8);
  const shown = Math.min(menu.height, maxHeight);
  const top = above ? handle.top - 8 - shown : handle.bottom + 8;
  return {
    above,
    maxHeight,
    left: clamp(handle.left, MENU_MARGIN, viewport.width - menu.width - MENU_MARGIN),
    top: clamp(top, MENU_MARGIN, viewport.height - shown - MENU_MARGIN),
  };
}
