import { describe, expect, it } from 'vitest';
import { placeBlockMenu, placeMenuAtPoint, submenuOpensLeft, submenuShift } from './menuPlacement';

const viewport = { width: 1200, height: 800 };
const menu = { width: 160, height: 320 };

describe('a menu opened at the pointer', () => {
  it.each([
    ['opens below with room', 100, 100, { x: 100, y: 100 }],
    ['opens upwards near the bottom', 100, 700, { x: 100, y: 372 }],
    ['is clamped to the right edge', 1150, 100, { x: 1028, y: 100 }],
    ['is clamped to the left edge', 2, 100, { x: 12, y: 100 }],
  ])('%s', (_case, x, y, expected) => {
    expect(placeMenuAtPoint(x, y, menu, viewport)).toEqual(expected);
  });

  it('stays inside a window lower than the menu', () => {
    expect(placeMenuAtPoint(100, 150, menu, { width: 1200, height: 300 })).toEqual({ x: 100, y: 12 });
  });
});

describe('submenus', () => {
  it('open to the left when there is no room on the right', () => {
    expect(submenuOpensLeft(800, 160, 1200)).toBe(false);
    expect(submenuOpensLeft(900, 160, 1200)).toBe(true);
  });

  it.each([
    ['fits', 100, 218, 0],
    ['leaves the bottom', 700, 218, -126],
    ['cannot move above the window', 40, 900, -24],
  ])('shift up when a submenu %s', (_case, top, height, shift) => {
    expect(submenuShift(top, height, 800)).toBe(shift);
  });
});

describe('the block menu', () => {
  it('opens below a handle with room and above a handle near the bottom', () => {
    const size = { width: 220, height: 300 };
    expect(placeBlockMenu({ top: 100, bottom: 124, left: 50 }, size, viewport)).toEqual({ above: false, maxHeight: 656, left: 50, top: 132 });
    expect(placeBlockMenu({ top: 700, bottom: 724, left: 50 }, size, viewport)).toEqual({ above: true, maxHeight: 680, left: 50, top: 392 });
  });
});
