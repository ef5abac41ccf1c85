// The configuration entries of the console sidebar: "all" and the modules of
// the current space, with their item counts.
import { ITEM_TYPES, type ModuleFilter, type WorkspaceItem, type WorkspaceScope } from '../model/types';

/** The modules the personal space lists, when it holds items of them. */
export const PERSONAL_MODULES: readonly string[] = ['account', 'apikey', 'aiprovider', 'platform', 'devaccess'];

export interface ModuleEntry {
  module: ModuleFilter;
  /** Null where no count is shown. */
  count: number | null;
  disabled: boolean;
}

/**
 * The project space lists all nine modules, disabled without a current
 * project; the personal space lists only its modules that hold items, and
 * shows no count on "all" while it is empty.
 */
export function moduleEntries(scope: WorkspaceScope, items: readonly WorkspaceItem[], hasProject: boolean): ModuleEntry[] {
  const countOf = (module: string) => items.filter((item) => item.type === module).length;
  if (scope === 'project') {
    return [
      { module: 'all', count: hasProject ? items.length : null, disabled: !hasProject },
      ...ITEM_TYPES.map((module) => ({ module, count: hasProject ? countOf(module) : null, disabled: !hasProject })),
    ];
  }
  const personal = ITEM_TYPES.filter((module) => PERSONAL_MODULES.includes(module) && countOf(module) > 0);
  return [
    { module: 'all', count: items.length > 0 ? items.length : null, disabled: false },
    ...personal.map((module) => ({ module, count: countOf(module), disabled: false })),
  ];
}

/** The route of a module entry. */
export function moduleRoute(module: ModuleFilter): string {
  return module === 'all' ? '/dev-workspace' : `/dev-workspace/module/${module}`;
}
