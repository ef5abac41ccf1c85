// The workspace package through the host's file dialogs, and the way to the
// new-project dialog, with the notifications they end in.
import { useI18n } from 'vue-i18n';
import { createLogger } from '../../runtime/logger';
import { notify } from '../../shell/notifications';
import { useWorkspaceStore } from '../workspaceStore';

export const OPEN_PROJECT_CREATION_EVENT = 'zarel-open-project-manager-create';

const logger = createLogger('DevWorkspacePackage');

export function usePackageTransfer() {
  const { t } = useI18n();
  const workspace = useWorkspaceStore();

  function fail(error: unknown): void {
    logger.error('Workspace package transfer failed', error);
    notify.error(error instanceof Error && error.message ? error.message : String(error));
  }

  /** Saves the package once the user has confirmed that it holds every secret in clear. */
  async function exportToFile(): Promise<void> {
    try {
      if ((await workspace.exportPackageToFile()) === 'done') notify.success(t('devWorkspace.packageExported'));
    } catch (error) {
      fail(error);
    }
  }

  /** Replaces the workspace with a package file the user chose and confirmed; tells whether it did. */
  async function importFromFile(): Promise<boolean> {
    try {
      if ((await workspace.importPackageFromFile()) !== 'done') return false;
      notify.success(t('devWorkspace.packageImported'));
      return true;
    } catch (error) {
      fail(error);
      return false;
    }
  }

  function openProjectCreation(): void {
    window.dispatchEvent(new CustomEvent(OPEN_PROJECT_CREATION_EVENT));
  }

  return { exportToFile, importFromFile, openProjectCreation };
}
