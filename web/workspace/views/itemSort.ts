// The order of the workspace page's items: starred ones first, then by the
// chosen sort (as added, by name, by last use, by expiry).
import type { WorkspaceItem } from '../model/types';
import type { SortMode } from './pageSettings';

const collator = new Intl.Collator(['zh-CN', 'en-US'], { numeric: true, sensitivity: 'base' });

/** The items in the chosen order, starred ones first; the sort is stable, so equal items keep the order given. */
export function sortItems(items: readonly WorkspaceItem[], mode: SortMode, lastUsed: (item: WorkspaceItem) => number): WorkspaceItem[] {
  const compare: Record<SortMode, (a: WorkspaceItem, b: WorkspaceItem) => number> = {
    default: () => 0,
    name: (a, b) => collator.compare(a.name, b.name),
    recent: (a, b) => lastUsed(b) - lastUsed(a),
    // Items without an expiry go last.
    expiry: (a, b) => (a.expiresAt ?? Infinity) - (b.expiresAt ?? Infinity),
  };
  return [...items].sort((a, b) => Number(b.favorite === true) - Number(a.favorite === true) || compare[mode](a, b) || 0);
}
