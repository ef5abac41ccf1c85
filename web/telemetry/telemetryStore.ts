// Usage telemetry: a few anonymous health events, off until the user switches
// diagnostics on, queued in local settings and sent in small batches through
// the host to the diagnostics service whose address is set (none by default).
import { defineStore } from 'pinia';
import { computed, ref } from 'vue';
import { browserStorage } from '../runtime/browserStorage';
import { createLogger } from '../runtime/logger';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { captureEvent, fallbackHash, loadQueue, maskInstallationId, randomId, sentRecord, type Environment, type QueuedEvent, type TelemetryCategory } from './telemetryEvents';

export const TELEMETRY_SETTINGS_KEY = 'zarel-telemetry-settings';
export const LEGACY_TELEMETRY_SETTINGS_KEY = 'kesti-telemetry-settings';
export const TELEMETRY_QUEUE_KEY = 'zarel-telemetry-queue';
export const LEGACY_TELEMETRY_QUEUE_KEY = 'kesti-telemetry-queue';
/** The host store key the host's sender reads the service address from. */
export const TELEMETRY_ENDPOINT_KEY = 'zarel-telemetry-endpoint';
export const CONSENT_VERSION = 1;
export const QUEUE_LIMIT = 100;
export const BATCH_SIZE = 20;
export const FLUSH_INTERVAL_MS = 30_000;

export interface TelemetrySettings {
  diagnosticsEnabled: boolean;
  productAnalyticsEnabled: boolean;
  installationId: string;
  consentVersion: number;
  updatedAt: number;
}

const logger = createLogger('TelemetryStore');

function readSettings(): TelemetrySettings {
  const stored = browserStorage.getJsonWithFallback<Partial<TelemetrySettings>>(TELEMETRY_SETTINGS_KEY, LEGACY_TELEMETRY_SETTINGS_KEY) ?? {};
  const id = typeof stored.installationId === 'string' && stored.installationId.trim() ? stored.installationId : randomId('anon');
  return {
    diagnosticsEnabled: stored.diagnosticsEnabled === true,
    productAnalyticsEnabled: stored.productAnalyticsEnabled === true,
    installationId: id,
    consentVersion: typeof stored.consentVersion === 'number' ? stored.consentVersion : CONSENT_VERSION,
    updatedAt: typeof stored.updatedAt === 'number' ? stored.updatedAt : Date.now(),
  };
}

async function hashOf(id: string): Promise<string> {
  if (typeof crypto === 'undefined' || !crypto.subtle) return fallbackHash(id);
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(id)));
  return [...digest].map((byte) => byte.toString(16).padStart(2, '0')).join('');
}

export const useTelemetryStore = defineStore('telemetry', () => {
  const settings = ref<TelemetrySettings>(readSettings());
  const queue = ref<QueuedEvent[]>(loadQueue(browserStorage.getJsonWithFallback(TELEMETRY_QUEUE_KEY, LEGACY_TELEMETRY_QUEUE_KEY), QUEUE_LIMIT));
  const flushing = ref(false);
  /** Whether a service address is set (read from the host store). */
  const serviceConfigured = ref(false);
  let installHash: string | null = null;
  let sessionId = '';
  let environment: Environment = { osVersion: '', arch: '', locale: '' };
  let initializing: Promise<void> | undefined;
  let timer: ReturnType<typeof setInterval> | undefined;

  const pendingCount = computed(() => queue.value.length);
  const maskedInstallationId = computed(() => maskInstallationId(settings.value.installationId));

  function saveSettings(): void {
    browserStorage.setJson(TELEMETRY_SETTINGS_KEY, settings.value);
  }

  function saveQueue(): void {
    browserStorage.setJson(TELEMETRY_QUEUE_KEY, queue.value);
  }

  function enabled(category: TelemetryCategory): boolean {
    return category === 'diagnostic' ? settings.value.diagnosticsEnabled : settings.value.productAnalyticsEnabled;
  }

  function capture(name: string, category: TelemetryCategory = 'diagnostic', properties?: Record<string, unknown>): void {
    if (!enabled(category)) return;
    const event = captureEvent(name, category, properties, {
      installationId: settings.value.installationId,
      appVersion: __ZAREL_VERSION__,
      platform: runtimeBridge.runtime.isDesktop ? 'desktop' : 'browser',
      now: new Date(),
    });
    if (!event) return;
    queue.value = [...queue.value, event].slice(-QUEUE_LIMIT);
    saveQueue();
  }

  async function refreshServiceAddress(): Promise<void> {
    if (!runtimeBridge.runtime.isDesktop) return;
    const stored = await runtimeBridge.storage.getValue<unknown>(TELEMETRY_ENDPOINT_KEY).catch(() => null);
    serviceConfigured.value = typeof stored === 'string' && stored !== '';
  }

  /** Sends the first batch; gives whether anything was sent. Failed events stay at the front, in order. */
  async function flush(): Promise<boolean> {
    if (flushing.value || queue.value.length === 0 || !serviceConfigured.value || !installHash) return false;
    flushing.value = true;
    try {
      const batch = queue.value.slice(0, BATCH_SIZE);
      const records = batch.map((event) => sentRecord(event, installHash!, sessionId, environment));
      const { sent } = await runtimeBridge.telemetry.send(records);
      const delivered = new Set(batch.filter((_, index) => sent[index] === true));
      if (delivered.size === 0) return false;
      queue.value = queue.value.filter((event) => !delivered.has(event));
      saveQueue();
      return true;
    } catch (error) {
      logger.warn('Failed to flush telemetry events', error);
      return false;
    } finally {
      flushing.value = false;
    }
  }

  const onHidden = () => {
    if (document.visibilityState === 'hidden') void flush();
  };

  async function runInit(): Promise<void> {
    installHash = await hashOf(settings.value.installationId);
    const native = globalThis.__ZAREL_NATIVE__;
    environment = { osVersion: native?.osVersion ?? '', arch: native?.arch ?? '', locale: typeof navigator === 'undefined' ? '' : navigator.language };
    sessionId = randomId('s');
    await refreshServiceAddress();
    timer = setInterval(() => void flush(), FLUSH_INTERVAL_MS);
    if (typeof document !== 'undefined') document.addEventListener('visibilitychange', onHidden);
    const startProperties: Record<string, unknown> = { runtime: runtimeBridge.runtime.isDesktop ? 'desktop' : 'browser' };
    if (environment.osVersion) startProperties.os_version = environment.osVersion;
    if (environment.arch) startProperties.arch = environment.arch;
    capture('app_start', 'diagnostic', startProperties);
  }

  /** Once per process; calls made meanwhile share the one run. */
  function init(): Promise<void> {
    initializing ??= runInit();
    return initializing;
  }

  function updateSettings(change: Partial<Omit<TelemetrySettings, 'updatedAt'>>): void {
    const before = settings.value;
    settings.value = { ...before, ...change, updatedAt: Date.now() };
    saveSettings();
    const dropped = (['diagnostic', 'product'] as const).filter((category) => enabled(category) === false);
    if (dropped.length > 0 && queue.value.some((event) => dropped.includes(event.category))) {
      queue.value = queue.value.filter((event) => !dropped.includes(event.category));
      saveQueue();
    }
  }

  async function resetInstallationId(): Promise<void> {
    settings.value = { ...settings.value, installationId: randomId('anon'), updatedAt: Date.now() };
    queue.value = [];
    installHash = await hashOf(settings.value.installationId);
    saveSettings();
    saveQueue();
  }

  function clearPendingEvents(): void {
    queue.value = [];
    saveQueue();
  }

  function dispose(): void {
    clearInterval(timer);
    timer = undefined;
    if (typeof document !== 'undefined') document.removeEventListener('visibilitychange', onHidden);
  }

  return {
    settings,
    flushing,
    serviceConfigured,
    pendingCount,
    maskedInstallationId,
    init,
    capture,
    flush,
    updateSettings,
    resetInstallationId,
    clearPendingEvents,
    refreshServiceAddress,
    dispose,
  };
});
