// @vitest-environment happy-dom
// Usage telemetry through the real host commands of zarel-bridge, posting to
// a loopback HTTPS collector whose certificate is made here.
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createPinia, setActivePinia } from 'pinia';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { bridgeMissing, startBridge, type BridgeProcess } from '../runtime/testing/bridgeProcess';
import { startCollector, type Collector } from './testing/collector';
import { TELEMETRY_ENDPOINT_KEY, TELEMETRY_QUEUE_KEY, TELEMETRY_SETTINGS_KEY, useTelemetryStore } from './telemetryStore';

describe.skipIf(bridgeMissing)('usage telemetry against a loopback collector', () => {
  let host: BridgeProcess;
  let collector: Collector;
  const stored = (key: string) => localStorage.getItem(key) ?? undefined;

  beforeAll(async () => {
    const folder = await mkdtemp(join(tmpdir(), 'zarel-telemetry-'));
    collector = await startCollector(folder);
    host = await startBridge({ SSL_CERT_FILE: collector.certificateFile });
    host.install();
  });

  afterAll(async () => {
    host?.uninstall();
    await host?.stop();
    await collector?.stop();
  });

  beforeEach(async () => {
    localStorage.clear();
    collector.received.length = 0;
    collector.refuse = () => false;
    await runtimeBridge.storage.setValue(TELEMETRY_ENDPOINT_KEY, collector.origin);
    setActivePinia(createPinia());
  });

  async function started() {
    const telemetry = useTelemetryStore();
    await telemetry.init();
    return telemetry;
  }

  it('records and sends nothing while diagnostics are off, as they are at first', async () => {
    const telemetry = await started();
    expect(telemetry.settings.diagnosticsEnabled).toBe(false);
    telemetry.capture('sync_success', 'diagnostic', { provider: 'aws', result: 'success' });
    telemetry.capture('feature_used', 'product');
    expect(telemetry.pendingCount).toBe(0);
    expect(await telemetry.flush()).toBe(false);
    expect(collector.received).toEqual([]);
    expect(JSON.parse(stored(TELEMETRY_SETTINGS_KEY) ?? 'null')).toBeNull();
    telemetry.dispose();
  });

  it('sends the filtered records once diagnostics are on, and forgets the queue when they go off', async () => {
    const telemetry = await started();
    telemetry.updateSettings({ diagnosticsEnabled: true });
    telemetry.capture('sync_success', 'diagnostic', { Provider: 'aws', result: 'success', Path: '/home/alice', bucket: 'b', message: 'm' });
    telemetry.capture('vault_unlock_failed', 'diagnostic', { result: 'failed', error_code: 'wrong_password' });
    expect(stored(TELEMETRY_QUEUE_KEY)).not.toMatch(/alice|"b"|"m"/);
    expect(await telemetry.flush()).toBe(true);
    expect(telemetry.pendingCount).toBe(0);
    const hash = collector.received[0]!.install_id_hash;
    expect(hash).toMatch(/^[0-9a-f]{64}$/);
    expect(JSON.stringify(collector.received)).not.toContain(telemetry.settings.installationId);
    expect(collector.received.map(({ event_name, error_code, payload, platform, app_version }) => ({ event_name, error_code, payload, platform, app_version }))).toEqual(
      expect.arrayContaining([
        { event_name: 'sync_success', error_code: undefined, payload: { sync_provider: 'aws', result: 'success' }, platform: 'desktop', app_version: '1.0.12' },
        { event_name: 'error', error_code: 'wrong_password', payload: { result: 'failed' }, platform: 'desktop', app_version: '1.0.12' },
      ]),
    );

    telemetry.capture('sync_failed', 'diagnostic', { phase: 'full_upload' });
    expect(telemetry.pendingCount).toBe(1);
    telemetry.updateSettings({ diagnosticsEnabled: false });
    expect(telemetry.pendingCount).toBe(0);
    telemetry.dispose();
  });

  it('keeps the posts that failed at the front, in their order, and sends them next time', async () => {
    const telemetry = await started();
    telemetry.updateSettings({ diagnosticsEnabled: true });
    const failing = new Set(['3', '7', '11']);
    collector.refuse = (record) => failing.has(String((record.payload as Record<string, unknown> | undefined)?.file_count_range));
    for (let i = 0; i < 25; i++) telemetry.capture('sync_success', 'diagnostic', { file_count_range: String(i), result: 'success' });
    // The first batch is the events 0 to 19 (diagnostics were off when app_start would have been captured).
    expect(await telemetry.flush()).toBe(true);
    expect(collector.received).toHaveLength(17);
    const left = () => JSON.parse(stored(TELEMETRY_QUEUE_KEY)!).map((event: { properties?: { file_count_range?: string } }) => event.properties?.file_count_range);
    expect(left()).toEqual(['3', '7', '11', '20', '21', '22', '23', '24']);

    collector.refuse = () => false;
    expect(await telemetry.flush()).toBe(true);
    expect(telemetry.pendingCount).toBe(0);
    expect(collector.received).toHaveLength(25);
    telemetry.dispose();
  });

  it('sends nothing without an HTTPS service address, and keeps the events', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await runtimeBridge.storage.setValue(TELEMETRY_ENDPOINT_KEY, null);
    const telemetry = await started();
    telemetry.updateSettings({ diagnosticsEnabled: true });
    telemetry.capture('sync_success', 'diagnostic', { result: 'success' });
    expect(await telemetry.flush()).toBe(false);

    await runtimeBridge.storage.setValue(TELEMETRY_ENDPOINT_KEY, collector.origin.replace('https:', 'http:'));
    await telemetry.refreshServiceAddress();
    expect(await telemetry.flush()).toBe(false);
    expect(warn).toHaveBeenCalledWith('[TelemetryStore] Failed to flush telemetry events', expect.anything());
    expect(telemetry.pendingCount).toBe(1);
    expect(collector.received).toEqual([]);
    telemetry.dispose();
  });

  it('a reset gives a new pseudonymous id and empties the queue', async () => {
    const telemetry = await started();
    telemetry.updateSettings({ diagnosticsEnabled: true });
    const before = telemetry.settings.installationId;
    telemetry.capture('sync_success', 'diagnostic', { result: 'success' });
    await telemetry.flush();
    const firstHash = collector.received[0]!.install_id_hash;
    await telemetry.resetInstallationId();
    expect(telemetry.settings.installationId).not.toBe(before);
    expect(telemetry.pendingCount).toBe(0);
    telemetry.capture('sync_success', 'diagnostic', { result: 'success' });
    await telemetry.flush();
    expect(collector.received.at(-1)!.install_id_hash).not.toBe(firstHash);
    expect(telemetry.maskedInstallationId).toMatch(/^.{8}\.\.\..{4}$/);
    telemetry.dispose();
  });
});
