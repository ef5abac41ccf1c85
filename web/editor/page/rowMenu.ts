// The actions a tree row's menu offers.
import type { FileNode } from '../../files/fileNodes';

export type RowMenuAction =
  | 'newFile'
  | 'newFolder'
  | 'copy'
  | 'move'
  | 'export'
  | 'rename'
  | 'delete'
  | 'restore'
  | 'permanentDelete';

/** Folders start with creating inside them; the trash offers only restore and permanent deletion. */
export function rowMenuActions(node: Pick<FileNode, 'type'>, inTrash: boolean): RowMenuAction[] {
  if (inTrash) return ['restore', 'permanentDelete'];
  const common: RowMenuAction[] = ['copy', 'move', 'export', 'rename', 'delete'];
  return node.type === 'folder' ? ['newFile', 'newFolder', ...common] : common;
}
