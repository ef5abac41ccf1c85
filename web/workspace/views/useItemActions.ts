// The card actions of the workspace page, with the notifications they end in.
import { useI18n } from 'vue-i18n';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { createLogger } from '../../runtime/logger';
import { confirm } from '../../shell/confirmation';
import { notify } from '../../shell/notifications';
import type { CopyFormat } from '../export/copyFormats';
import { newId } from '../model/normalize';
import type { WorkspaceItem } from '../model/types';
import { getTemplate } from '../templates/templateCatalogue';
import { useWorkspaceStore } from '../workspaceStore';
import { copySecret, copyText } from '../../runtime/clipboard';
import { checkS3, checkUrl, type CheckOutcome } from './connectivity';
import { dateText } from './formRules';
import { cloneDraft, copiesSecret, disabledToggle } from './itemActions';
import { quickAccount, quickSecret } from './quickCopy';

const logger = createLogger('DevWorkspacePage');

export function useItemActions() {
  const { t } = useI18n();
  const workspace = useWorkspaceStore();

  function fail(error: unknown, fallbackKey?: string): void {
    logger.error('Workspace action failed', error);
    const message = error instanceof Error && error.message ? error.message : '';
    notify.error(message || (fallbackKey ? t(fallbackKey) : String(error)));
  }

  async function copy(item: WorkspaceItem, format: CopyFormat): Promise<void> {
    if (format.disabledReason) return;
    try {
      if (copiesSecret(item, format)) {
        const copied = await copySecret(format.value);
        notify.success(t('devWorkspace.configCard.notifications.copiedSecretAs', { format: format.label }, copied.clearAfterSeconds));
      } else {
        await copyText(format.value);
        notify.success(t('devWorkspace.configCard.notifications.copiedAs', { format: format.label }));
      }
    } catch (error) {
      logger.warn('Copy refused by the clipboard', error);
      notify.error(t('devWorkspace.configCard.notifications.copyFailed'));
    }
  }

  /** One click: the account (a plain copy) or the secret (the clearing secret copy) of an item. */
  async function quickCopy(item: WorkspaceItem, what: 'account' | 'secret'): Promise<void> {
    const value = what === 'account' ? quickAccount(item) : quickSecret(item);
    if (!value) return;
    workspace.touchItem(item.id);
    try {
      if (what === 'account') {
        await copyText(value.value);
        notify.success(t('devWorkspace.card.copiedField', { field: value.label }));
      } else {
        const copied = await copySecret(value.value);
        notify.success(t('clipboard.secretCopied', copied.clearAfterSeconds));
      }
    } catch (error) {
      logger.warn('Copy refused by the clipboard', error);
      notify.error(t('devWorkspace.configCard.notifications.copyFailed'));
    }
  }

  async function toggleFavorite(item: WorkspaceItem): Promise<void> {
    try {
      await workspace.toggleFavorite(item.id);
    } catch (error) {
      fail(error);
    }
  }

  async function clone(item: WorkspaceItem): Promise<void> {
    try {
      await workspace.addItemToCurrentContext(cloneDraft(item, t('devWorkspace.cloneSuffix')));
      notify.success(t('devWorkspace.cloned'));
    } catch (error) {
      fail(error);
    }
  }

  async function move(item: WorkspaceItem, projectId: string): Promise<void> {
    try {
      const moved = await workspace.moveItemToProject(item.id, projectId);
      if (moved) notify.success(t('devWorkspace.moved'));
      else notify.error(t('devWorkspace.moveFailed'));
    } catch (error) {
      fail(error, 'devWorkspace.moveFailed');
    }
  }

  async function toggleDisabled(item: WorkspaceItem): Promise<void> {
    try {
      await workspace.updateItemInCurrentContext(item.id, disabledToggle(item, Date.now(), newId()));
      notify.success(t('devWorkspace.statusChanged'));
    } catch (error) {
      fail(error);
    }
  }

  async function rotate(item: WorkspaceItem): Promise<void> {
    try {
      const rotated = await workspace.markItemRotated(item.id);
      if (!rotated) return;
      if (rotated.nextRotationAt !== undefined) {
        notify.success(t('devWorkspace.rotationRecordedWithReminder', { date: dateText(rotated.nextRotationAt) }));
      } else {
        notify.success(t('devWorkspace.rotationRecorded'));
      }
    } catch (error) {
      fail(error);
    }
  }

  async function remove(item: WorkspaceItem): Promise<void> {
    const confirmed = await confirm({
      message: t('devWorkspace.deleteConfigMessage', { name: item.name }),
      confirmLabel: t('devWorkspace.card.delete'),
      tone: 'danger',
    });
    if (!confirmed) return;
    try {
      await workspace.deleteItemInCurrentContext(item.id);
      notify.success(t('devWorkspace.deleted'));
    } catch (error) {
      fail(error);
    }
  }

  async function testConnectivity(item: WorkspaceItem): Promise<void> {
    const capabilities = getTemplate(item.templateId)?.capabilities ?? [];
    let outcome: CheckOutcome;
    try {
      outcome = capabilities.includes('test-s3')
        ? await checkS3(item, {
            hasNativeHost: runtimeBridge.runtime.hasNativeHost,
            testConnection: (config) => runtimeBridge.s3.testConnection(config),
          })
        : await checkUrl(item);
    } catch (error) {
      fail(error, 'devWorkspace.connectivity.failed');
      return;
    }
    const message = outcome.message ?? t(`devWorkspace.connectivity.${outcome.messageKey}`);
    if (outcome.ok) notify.success(message);
    else notify.error(message);
  }

  return { copy, quickCopy, toggleFavorite, clone, move, toggleDisabled, rotate, remove, testConnectivity };
}
