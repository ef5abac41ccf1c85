// What the editor's pop-up menus list: actions, dividers and submenus.
import type { IconName } from '../../shell/icons';

export interface MenuAction {
  kind: 'action';
  id: string;
  label: string;
  icon?: IconName;
  /** A shortcut or similar shown at the right. */
  hint?: string;
  danger?: boolean;
  disabled?: boolean;
  /** Marked as the current choice. */
  active?: boolean;
  /** A colour swatch shown instead of an icon; `text` draws it as a letter in that colour. */
  swatch?: { color: string; text?: boolean };
  /** Runs the action; the menu closes unless it reports false. */
  run: () => boolean | void;
}

export interface MenuSubmenu {
  kind: 'submenu';
  id: string;
  label: string;
  icon?: IconName;
  entries: MenuEntry[];
}

export type MenuEntry = MenuAction | MenuSubmenu | { kind: 'divider' };

export const divider: MenuEntry = { kind: 'divider' };

/** Joins groups of entries with dividers, dropping empty groups. */
export function grouped(...groups: MenuEntry[][]): MenuEntry[] {
  return groups.filter((group) => group.length > 0).flatMap((group, i) => (i === 0 ? group : [divider, ...group]));
}
