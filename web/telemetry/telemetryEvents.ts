// What usage telemetry may record and send. Everything passes an allow-list:
// event names, property keys and their values, and error codes come from
// fixed sets, so no free text (content, titles, paths, bucket names, keys,
// messages) can reach the queue or the service.
import { isS3ProviderId } from '../sync/s3Providers';

export type TelemetryCategory = 'diagnostic' | 'product';

export const ALLOWED_DIAGNOSTIC_EVENTS = [
  'app_start',
  'app_exit',
  'vault_create',
  'vault_open',
  'vault_lock',
  'vault_unlock',
  'sync_start',
  'sync_success',
  'sync_failed',
  'restore_start',
  'restore_success',
  'restore_failed',
  'export_start',
  'export_success',
  'export_failed',
  'update_check',
  'update_available',
  'update_download_start',
  'update_download_success',
  'error',
  'crash',
] as const;

/** Error codes the app gives; anything else is sent as "other". */
export const ERROR_CODES = [
  'wrong_password',
  'recovery_key_failed',
  'unlock_failed',
  'manifest_load_failed',
  'decrypt_failed',
  'unsupported_manifest_version',
  'unsupported_vault_config_version',
  'permission_denied',
  'not_found',
  'vault_unlock_failed',
  'vault_load_failed',
  'storage_connection_test_failed',
  'storage_bucket_discovery_failed',
  'other',
] as const;

const RESULTS = new Set(['success', 'failed', 'cancelled']);
const RUNTIMES = new Set(['desktop', 'browser']);
const PHASES = new Set(['full_upload', 'full_download']);
const FILE_COUNT_RANGE = /^\d{1,7}(-\d{1,7}|\+)?$/;
/** What the host reports of the system: a version or architecture word. */
const SYSTEM_WORD = /^[\w .+()-]{1,80}$/;

type Value = string | number | boolean | null;

/** Each property the app may record, with the values it may hold. */
const PROPERTY_RULES: Record<string, (value: unknown) => boolean> = {
  sync_provider: (value) => isS3ProviderId(value),
  file_count_range: (value) => typeof value === 'string' && FILE_COUNT_RANGE.test(value),
  result: (value) => typeof value === 'string' && RESULTS.has(value),
  runtime: (value) => typeof value === 'string' && RUNTIMES.has(value),
  phase: (value) => typeof value === 'string' && PHASES.has(value),
  os_version: (value) => typeof value === 'string' && SYSTEM_WORD.test(value),
  arch: (value) => typeof value === 'string' && SYSTEM_WORD.test(value),
};
/** What a sent record carries of the properties. */
const SENT_PROPERTIES = ['sync_provider', 'file_count_range', 'result'] as const;
const MAX_PROPERTIES = 20;
const MAX_NAME = 120;

export interface QueuedEvent {
  installationId: string;
  eventName: string;
  category: TelemetryCategory;
  appVersion: string;
  platform: 'desktop' | 'browser';
  timestamp: string;
  errorCode?: string;
  properties?: Record<string, Value>;
}

export function toErrorCode(value: unknown): string {
  return typeof value === 'string' && (ERROR_CODES as readonly string[]).includes(value) ? value : 'other';
}

/** The properties that pass the allow-list; an `error_code` among them is taken out as the error code. */
export function filterProperties(properties: Record<string, unknown> = {}): { properties: Record<string, Value>; errorCode?: string } {
  const kept: Record<string, Value> = {};
  let errorCode: string | undefined;
  for (const [rawKey, value] of Object.entries(properties).slice(0, MAX_PROPERTIES)) {
    const lower = rawKey.trim().toLowerCase();
    const key = lower === 'provider' ? 'sync_provider' : lower;
    if (key === 'error_code') {
      if (typeof value === 'string') errorCode = toErrorCode(value);
      continue;
    }
    if (Object.hasOwn(PROPERTY_RULES, key) && PROPERTY_RULES[key]!(value)) kept[key] = value as Value;
  }
  return errorCode === undefined ? { properties: kept } : { properties: kept, errorCode };
}

export interface CaptureContext {
  installationId: string;
  appVersion: string;
  platform: 'desktop' | 'browser';
  now: Date;
}

/**
 * The event to queue, or null for one that records nothing. A diagnostic name
 * outside the allowed set becomes "error" with that name as its code.
 */
export function captureEvent(
  name: string,
  category: TelemetryCategory,
  properties: Record<string, unknown> | undefined,
  context: CaptureContext,
): QueuedEvent | null {
  let eventName = name.trim().slice(0, MAX_NAME);
  if (!eventName) return null;
  let errorCode: string | undefined;
  if (category === 'diagnostic' && !(ALLOWED_DIAGNOSTIC_EVENTS as readonly string[]).includes(eventName)) {
    errorCode = toErrorCode(eventName);
    eventName = 'error';
  }
  const filtered = filterProperties(properties);
  if (filtered.errorCode !== undefined) errorCode = filtered.errorCode;
  const event: QueuedEvent = {
    installationId: context.installationId,
    eventName,
    category,
    appVersion: context.appVersion || 'dev',
    platform: context.platform,
    timestamp: context.now.toISOString(),
  };
  if (errorCode !== undefined) event.errorCode = errorCode;
  if (Object.keys(filtered.properties).length > 0) event.properties = filtered.properties;
  return event;
}

/** Queued events as stored; entries without a name or an installation id are dropped. */
export function loadQueue(stored: unknown, limit: number): QueuedEvent[] {
  if (!Array.isArray(stored)) return [];
  const events = stored.filter(
    (entry): entry is QueuedEvent =>
      !!entry && typeof entry === 'object' && typeof entry.eventName === 'string' && !!entry.eventName && typeof entry.installationId === 'string' && !!entry.installationId,
  );
  return events.slice(-limit);
}

export interface Environment {
  osVersion: string;
  arch: string;
  locale: string;
}

/** The record sent for one event, keys in their fixed order. */
export function sentRecord(event: QueuedEvent, installHash: string, sessionId: string, environment: Environment): Record<string, unknown> {
  const record: Record<string, unknown> = {
    install_id_hash: installHash,
    session_id: sessionId,
    event_name: event.eventName,
    event_category: event.category,
    app_version: event.appVersion,
    app_channel: 'stable',
    platform: event.platform,
  };
  if (environment.osVersion) record.os_version = environment.osVersion;
  if (environment.arch) record.arch = environment.arch;
  if (environment.locale) record.locale = environment.locale;
  if (event.errorCode !== undefined) record.error_code = toErrorCode(event.errorCode);
  const payload = Object.fromEntries(SENT_PROPERTIES.filter((key) => event.properties?.[key] !== undefined).map((key) => [key, event.properties![key]]));
  if (Object.keys(payload).length > 0) record.payload = payload;
  return record;
}

/** The id when short, else its first 8 and last 4 characters around "...". */
export function maskInstallationId(id: string): string {
  return id.length <= 12 ? id : `${id.slice(0, 8)}...${id.slice(-4)}`;
}

/** "fallback-" and the hexadecimal of the absolute 32-bit string hash h = h × 31 + code. */
export function fallbackHash(id: string): string {
  let hash = 0;
  for (let i = 0; i < id.length; i++) hash = (Math.imul(hash, 31) + id.charCodeAt(i)) | 0;
  return `fallback-${Math.abs(hash).toString(16)}`;
}

/** A random UUID, or the prefix, the time and 8 random base-36 characters where none is available. */
export function randomId(prefix: string): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${prefix}-${Date.now()}-${Math.random().toString(36).slice(2, 10).padEnd(8, '0')}`;
}
