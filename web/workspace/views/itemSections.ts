// How the workspace page groups the items it shows: sections by module (or by
// platform group on the platform page) and the strip of recently used items.
import { readField } from '../model/fieldValues';
import { ITEM_TYPES, type WorkspaceItem } from '../model/types';

export interface ItemSection {
  /** A module, a platform group's value, or "other" for platform items of no group. */
  key: string;
  items: WorkspaceItem[];
}

/** Sections in module order, empty ones left out; items of an unknown module come last. */
export function sectionsByModule(items: readonly WorkspaceItem[]): ItemSection[] {
  const sections: ItemSection[] = ITEM_TYPES.map((type) => ({ key: type, items: items.filter((item) => item.type === type) }));
  const known = new Set<string>(ITEM_TYPES);
  sections.push({ key: 'other', items: items.filter((item) => !known.has(item.type)) });
  return sections.filter((section) => section.items.length > 0);
}

/**
 * Sections of platform items, one per platform group in the groups' order.
 * Items whose platform type is in no group gather in a last "other" section,
 * so that none goes missing from the page.
 */
export function sectionsByPlatformGroup(items: readonly WorkspaceItem[], groupValues: readonly string[]): ItemSection[] {
  const platformTypeOf = (item: WorkspaceItem) => {
    const value = readField(item, 'platformType');
    return typeof value === 'string' ? value : '';
  };
  const sections: ItemSection[] = groupValues.map((value) => ({ key: value, items: items.filter((item) => platformTypeOf(item) === value) }));
  const grouped = new Set(groupValues);
  sections.push({ key: 'other', items: items.filter((item) => !grouped.has(platformTypeOf(item))) });
  return sections.filter((section) => section.items.length > 0);
}

/**
 * Up to `limit` items that have a last-use time (this device's, else the
 * stored last access), newest first.
 */
export function recentlyUsed(
  items: readonly WorkspaceItem[],
  localLastUse: (itemId: string) => number | undefined,
  limit: number,
): WorkspaceItem[] {
  return items
    .map((item) => ({ item, usedAt: localLastUse(item.id) ?? item.lastAccessedAt }))
    .filter((entry): entry is { item: WorkspaceItem; usedAt: number } => entry.usedAt !== undefined)
    .sort((a, b) => b.usedAt - a.usedAt)
    .slice(0, limit)
    .map((entry) => entry.item);
}
