// What the card actions do to an item, apart from storing it: the clone's
// draft, the projects an item may move to, the disabled toggle, and which
// copies are secrets.
import { holdsSecret } from '../../search/workspaceFilter';
import type { CopyFormat } from '../export/copyFormats';
import type { ItemDraft, LifecycleEvent, Project, WorkspaceItem } from '../model/types';

/**
 * Whether copying the item in this format puts a secret on the clipboard:
 * any format of an item that holds one, but the SSH command, which is built
 * from the host, port and user alone. Values are encoded differently in each
 * format, so the item decides, not a search of the text.
 */
export function copiesSecret(item: WorkspaceItem, format: Pick<CopyFormat, 'id'>): boolean {
  return format.id !== 'ssh-command' && holdsSecret(item);
}

/**
 * A copy to add as a new item: no id, space, dates, last access, rotation
 * dates or lifecycle events; the name carries the suffix after a space, and
 * a disabled original gives an active copy.
 */
export function cloneDraft(item: WorkspaceItem, suffix: string): ItemDraft {
  const {
    id: _id,
    workspaceId: _workspaceId,
    projectId: _projectId,
    createdAt: _createdAt,
    updatedAt: _updatedAt,
    lastAccessedAt: _lastAccessedAt,
    lastRotatedAt: _lastRotatedAt,
    nextRotationAt: _nextRotationAt,
    lifecycleEvents: _lifecycleEvents,
    secretHistory: _secretHistory,
    favorite: _favorite,
    ...kept
  } = structuredClone(item);
  return {
    ...kept,
    name: `${item.name} ${suffix}`,
    status: item.status === 'disabled' ? 'active' : item.status,
    lifecycleEvents: [],
  };
}

/** Projects an item may move to: not archived and not its own, by name. */
export function moveTargets(projects: readonly Project[], item: Pick<WorkspaceItem, 'projectId'>): Project[] {
  const collator = new Intl.Collator('zh-CN');
  return projects
    .filter((project) => !project.archived && project.id !== item.projectId)
    .sort((a, b) => collator.compare(a.name, b.name));
}

/** The changes that switch an item between disabled and active, with the event that records it. */
export function disabledToggle(item: WorkspaceItem, now: number, eventId: string): Pick<WorkspaceItem, 'status' | 'lifecycleEvents'> {
  const disabling = item.status !== 'disabled';
  const event: LifecycleEvent = { id: eventId, type: disabling ? 'disabled' : 'enabled', timestamp: now };
  return { status: disabling ? 'disabled' : 'active', lifecycleEvents: [...item.lifecycleEvents, event] };
}
