// The connectivity checks some templates offer: whether an item's address
// answers, and whether its object storage accepts its keys.
import type { S3BasicResult, S3Config } from '../../runtime/hostTypes';
import { isRecord, readField, type FieldSource } from '../model/fieldValues';

export const URL_CHECK_TIMEOUT_MS = 8_000;

/** A check's outcome: a catalogue key under `devWorkspace.connectivity`, or the failure's own message. */
export interface CheckOutcome {
  ok: boolean;
  messageKey?: string;
  message?: string;
}

function text(value: unknown): string {
  return typeof value === 'string' || typeof value === 'number' ? String(value).trim() : '';
}

/** The address a URL check tries: the first of endpoint, url, login and console address, with "https://" when it has no scheme. */
export function checkedAddress(item: FieldSource): string | null {
  const address = ['endpoint', 'url', 'loginUrl', 'consoleUrl'].map((key) => text(readField(item, key))).find(Boolean);
  if (!address) return null;
  return /^https?:\/\//i.test(address) ? address : `https://${address}`;
}

/**
 * Sends one HEAD request without reading the answer (it is opaque): reaching
 * the server at all is the success. Gives up after eight seconds.
 */
export async function checkUrl(item: FieldSource, fetcher: typeof fetch = fetch, timeoutMs = URL_CHECK_TIMEOUT_MS): Promise<CheckOutcome> {
  const address = checkedAddress(item);
  if (!address) return { ok: false, messageKey: 'noTestableUrl' };
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    await fetcher(address, { method: 'HEAD', mode: 'no-cors', cache: 'no-store', signal: controller.signal });
    return { ok: true, messageKey: 'succeeded' };
  } catch (error) {
    if (controller.signal.aborted) return { ok: false, messageKey: 'timedOut' };
    const message = error instanceof Error ? error.message : '';
    return message ? { ok: false, message } : { ok: false, messageKey: 'failed' };
  } finally {
    clearTimeout(timer);
  }
}

function metadataText(item: FieldSource, ...keys: string[]): string {
  const metadata = readField(item, 'metadata');
  if (!isRecord(metadata)) return '';
  return keys.map((key) => text(metadata[key])).find(Boolean) ?? '';
}

/**
 * The storage settings of an object-storage item, or null when any of the
 * five is missing. The keys come from the provider's values; an item of a
 * provider not in the list keeps them in its own key fields instead.
 */
export function s3CheckConfig(item: FieldSource): S3Config | null {
  const accessKeyId = metadataText(item, 'accessKeyId', 'secretId') || text(readField(item, 'accessKeyId'));
  const secretAccessKey =
    metadataText(item, 'secretAccessKey', 'accessKeySecret', 'secretKey') || text(readField(item, 'accessKeySecret'));
  const endpoint = text(readField(item, 'endpoint'));
  const region = text(readField(item, 'region'));
  const bucket = text(readField(item, 'bucket'));
  if (![accessKeyId, secretAccessKey, endpoint, region, bucket].every(Boolean)) return null;
  return { endpoint, region, bucket, accessKeyId, secretAccessKey, enabled: true, syncEnabled: false };
}

/** Checks the storage through the host; outside the desktop host there is no way to. */
export async function checkS3(
  item: FieldSource,
  host: { hasNativeHost: boolean; testConnection(config: S3Config): Promise<S3BasicResult> },
): Promise<CheckOutcome> {
  if (!host.hasNativeHost) return { ok: false, messageKey: 's3Unavailable' };
  const config = s3CheckConfig(item);
  if (!config) return { ok: false, messageKey: 's3Incomplete' };
  const result = await host.testConnection(config);
  if (result.success) return { ok: true, messageKey: 'succeeded' };
  return result.message ? { ok: false, message: result.message } : { ok: false, messageKey: 's3Failed' };
}
