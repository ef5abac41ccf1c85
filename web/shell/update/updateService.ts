// The one owner of application updates in the page: asks the host whether a
// newer release exists, keeps what it found, downloads and installs it with
// progress under an exclusive critical operation, and relaunches the app.
// Every failure ends in a status; nothing is thrown to the caller.
import { computed, reactive } from 'vue';
import type { UpdateCheckResult, UpdateDownloadEvent } from '../../runtime/hostTypes';
import { createLogger, type Logger } from '../../runtime/logger';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { criticalOperations } from '../../vault/critical/criticalOperation';
import { useVaultStore } from '../../vault/vaultStore';
import { updateText } from './updateMessages';

export type StatusTone = '' | 'success' | 'warning' | 'error';

export interface UpdateHandle {
  version: string;
  currentVersion: string;
  date: string;
  body: string;
  rawJson: Record<string, unknown>;
}

export interface UpdateHost {
  hasNativeHost(): boolean;
  platform(): string;
  check(): Promise<UpdateCheckResult>;
  downloadAndInstall(onEvent: (event: UpdateDownloadEvent) => void): Promise<void>;
  relaunch(): Promise<void>;
}

export interface UpdateServiceDeps {
  host: UpdateHost;
  critical: Pick<typeof criticalOperations, 'begin'>;
  /** Writes pending edits: saves are refused once the critical operation runs. */
  saveEdits(): Promise<void>;
  logger?: Logger;
}

/** A status: a catalogue key (shown in the language of the moment) or a text from elsewhere. */
type Status = { key: string; params?: Record<string, string | number> } | { text: string };

const NOT_CONFIGURED = /does not have any endpoints set/i;
const KEY_MISMATCH = [/Invalid encoding in minisign data/i, /different key than the one provided/i, /signature.*different key/i];

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : typeof error === 'string' ? error : '';
}

export function createUpdateService(deps: UpdateServiceDeps) {
  const logger = deps.logger ?? createLogger('Updater');
  const state = reactive({
    availableUpdate: null as UpdateHandle | null,
    isChecking: false,
    isDownloading: false,
    downloadCurrent: 0,
    downloadTotal: 0,
    status: { text: '' } as Status,
    statusTone: '' as StatusTone,
  });

  const nativeUpdateReady = computed(() => deps.host.hasNativeHost());
  const hasAvailableUpdate = computed(() => state.availableUpdate !== null);
  const statusMessage = computed(() => ('key' in state.status ? updateText(state.status.key, state.status.params) : state.status.text));
  const downloadPercent = computed(() => {
    if (state.downloadTotal > 0) return Math.min(100, Math.max(0, Math.round((state.downloadCurrent / state.downloadTotal) * 100)));
    return state.isDownloading ? 5 : 0;
  });
  const progress = computed(() => ({ current: state.downloadCurrent, total: state.downloadTotal }));

  function setStatus(status: Status, tone: StatusTone): void {
    state.status = status;
    state.statusTone = tone;
  }

  async function checkForUpdate(): Promise<UpdateHandle | null> {
    state.availableUpdate = null;
    state.downloadCurrent = 0;
    state.downloadTotal = 0;
    if (!deps.host.hasNativeHost()) {
      setStatus({ key: 'update.desktopOnly' }, 'warning');
      return null;
    }
    state.isChecking = true;
    setStatus({ key: 'update.checking' }, '');
    logger.info(`checkForUpdate start on ${deps.host.platform()}`);
    try {
      const found = await deps.host.check();
      if (!found.available || !found.version) {
        logger.info('checkForUpdate result: no update available');
        setStatus({ key: 'update.upToDate' }, 'success');
        return null;
      }
      const rawJson = found.rawJson ?? {};
      logger.info('checkForUpdate result: update available', {
        version: found.version,
        currentVersion: found.currentVersion,
        date: found.date,
        hasUrl: typeof rawJson.url === 'string',
        hasSignature: typeof rawJson.signature === 'string',
      });
      const handle: UpdateHandle = {
        version: found.version,
        currentVersion: found.currentVersion ?? '',
        date: found.date ?? '',
        body: found.body ?? '',
        rawJson,
      };
      state.availableUpdate = handle;
      setStatus({ key: 'update.found', params: { version: handle.version } }, 'success');
      return handle;
    } catch (error) {
      const message = messageOf(error);
      if (NOT_CONFIGURED.test(message)) {
        logger.warn('checkForUpdate aborted: updater endpoint is not configured for this build');
        setStatus({ key: 'update.notConfigured' }, 'warning');
      } else {
        logger.error('checkForUpdate failed', error);
        setStatus(message ? { text: message } : { key: 'update.checkFailed' }, 'error');
      }
      return null;
    } finally {
      state.isChecking = false;
    }
  }

  async function downloadAndRestartUpdate(): Promise<boolean> {
    if (state.isDownloading) {
      logger.warn('downloadAndRestartUpdate ignored: download already in progress');
      return false;
    }
    const update = state.availableUpdate;
    if (!update) {
      logger.warn('downloadAndRestartUpdate ignored: no available update in state');
      setStatus({ key: 'update.nothingToInstall' }, 'warning');
      return false;
    }
    state.isDownloading = true;
    state.downloadCurrent = 0;
    state.downloadTotal = 0;
    setStatus({ key: 'update.downloading' }, '');
    logger.info('downloadAndRestartUpdate start', { version: update.version, currentVersion: update.currentVersion });
    let end: ReturnType<typeof deps.critical.begin> = null;
    try {
      await deps.saveEdits();
      end = deps.critical.begin(updateText('update.operation'), {
        kind: 'update',
        exclusive: true,
        progress: { current: 0, total: 0, detail: updateText('update.preparing'), percent: 5 },
      });
      if (!end) {
        setStatus({ key: 'update.busy' }, 'warning');
        return false;
      }
      const operation = end;
      await deps.host.downloadAndInstall((event) => {
        if (event.event === 'Started') {
          state.downloadCurrent = 0;
          state.downloadTotal = Number.isFinite(event.data?.contentLength) ? Number(event.data.contentLength) : 0;
        } else if (event.event === 'Progress') {
          state.downloadCurrent += Number.isFinite(event.data?.chunkLength) ? Number(event.data.chunkLength) : 0;
        } else if (event.event === 'Finished' && state.downloadTotal > 0) {
          state.downloadCurrent = state.downloadTotal;
        }
        logger.info('download event', event);
        const total = state.downloadTotal;
        const percent = total > 0 ? Math.min(100, Math.max(5, Math.round((state.downloadCurrent / total) * 100))) : 5;
        operation.update({ current: state.downloadCurrent, total, percent, detail: updateText('update.progress', { percent }) });
      });
      logger.info('downloadAndRestartUpdate install finished, relaunching app');
      setStatus({ key: 'update.installed' }, 'success');
      const done = state.downloadTotal || 1;
      operation.update({ current: done, total: done, percent: 100, detail: updateText('update.installed') });
      await deps.host.relaunch();
      return true;
    } catch (error) {
      const message = messageOf(error);
      if (KEY_MISMATCH.some((pattern) => pattern.test(message))) {
        logger.error('downloadAndRestartUpdate failed: updater public key or signature format is invalid', error);
        setStatus({ key: 'update.keyMismatch' }, 'error');
      } else {
        logger.error('downloadAndRestartUpdate failed', error);
        setStatus(message ? { text: message } : { key: 'update.installFailed' }, 'error');
      }
      return false;
    } finally {
      end?.();
      state.isDownloading = false;
    }
  }

  return {
    state,
    nativeUpdateReady,
    hasAvailableUpdate,
    statusMessage,
    downloadPercent,
    progress,
    checkForUpdate,
    downloadAndRestartUpdate,
  };
}

export type UpdateService = ReturnType<typeof createUpdateService>;

let shared: UpdateService | undefined;

/** The app's update service, over the runtime bridge. */
export function useUpdateService(): UpdateService {
  shared ??= createUpdateService({
    host: {
      hasNativeHost: () => runtimeBridge.runtime.isDesktop,
      platform: () => runtimeBridge.runtime.platform,
      check: () => runtimeBridge.updates.check(),
      downloadAndInstall: (onEvent) => runtimeBridge.updates.downloadAndInstall(onEvent),
      relaunch: () => runtimeBridge.updates.relaunch(),
    },
    critical: criticalOperations,
    saveEdits: () => useVaultStore().saveBeforeQuit(),
  });
  return shared;
}
