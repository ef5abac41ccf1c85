// Publishing an image at a public address of the user's bucket: the host
// uploads it in the desktop app; in a plain browser the page signs the upload
// itself. Either way the image leaves the vault unencrypted, which the user
// chose for this image.
import { AwsClient } from 'aws4fetch';
import { bytesToBase64 } from '../../vault/repository/codec';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { bucketUrl } from '../../sync/browserS3';
import { browserS3Target, isOssHost, normalizeEndpointUrl } from '../../sync/s3Endpoints';
import type { S3Profile } from '../../sync/s3Profile';

export const STORAGE_NOT_ENABLED = 'S3 storage is not enabled';
export const UPLOAD_TIMEOUT_MS = 60_000;
export const UPLOAD_ATTEMPTS = 3;
const BACKOFF_BASE_MS = 1000;
const BACKOFF_MAX_MS = 8000;
const BACKOFF_JITTER = 0.2;
const ID_ALPHABET = 'abcdefghijklmnopqrstuvwxyz0123456789';

/** What to upload: the bytes, the file name (its extension names the object) and the MIME type. */
export interface PublicFile {
  bytes: Uint8Array;
  name: string;
  type: string;
}

export function randomUploadId(): string {
  const values = crypto.getRandomValues(new Uint8Array(8));
  return [...values].map((value) => ID_ALPHABET[value % ID_ALPHABET.length]).join('');
}

/** The extension of a file name, "png" when it has none or one that is not plain letters and digits. */
function extensionOf(name: string): string {
  const match = /\.([A-Za-z0-9]{1,10})$/.exec(name.trim());
  return match ? match[1]!.toLowerCase() : 'png';
}

const pad = (value: number) => String(value).padStart(2, '0');

/** "uploads/2027/01/04/k3j9x0ab.png": the upload path (slashes trimmed, "uploads" when empty), the local date, a random id, the extension. */
export function uploadObjectKey(uploadPath: string, fileName: string, now: Date, id: string): string {
  const prefix = uploadPath.trim().replace(/^\/+|\/+$/g, '') || 'uploads';
  return `${prefix}/${now.getFullYear()}/${pad(now.getMonth() + 1)}/${pad(now.getDate())}/${id}.${extensionOf(fileName)}`;
}

function isLocalHost(host: string): boolean {
  const name = host.replace(/:\d+$/, '');
  return name === 'localhost' || /^\d{1,3}(\.\d{1,3}){3}$/.test(name);
}

/** Where an uploaded object is read: the public URL base when one is set, else an address of the endpoint. */
export function publicObjectUrl(profile: Pick<S3Profile, 'publicUrl' | 'endpoint' | 'bucket'>, key: string): string {
  const base = profile.publicUrl.trim().replace(/\/+$/, '');
  if (base) return `${base}/${key}`;
  const endpoint = normalizeEndpointUrl(profile.endpoint);
  const [scheme, rest] = endpoint.split('://') as [string, string];
  let host = rest.split('/')[0]!;
  const bucket = profile.bucket.trim();
  if (isOssHost(host)) {
    if (host.startsWith(`${bucket}.`)) host = host.slice(bucket.length + 1);
    if (host.startsWith('s3.')) host = host.slice(3);
    return `${scheme}://${bucket}.${host}/${key}`;
  }
  if (isLocalHost(host)) return `${scheme}://${host}/${bucket}/${key}`;
  return `${scheme}://${bucket}.${host}/${key}`;
}

/** Refuses a profile that cannot upload, by what it lacks. */
export function checkUploadProfile(profile: S3Profile): void {
  if (!profile.enabled) throw new Error(STORAGE_NOT_ENABLED);
  if (!profile.bucket.trim()) throw new Error('Missing S3 bucket');
  if (!profile.endpoint.trim()) throw new Error('Missing S3 endpoint');
  if (!profile.accessKeyId.trim() || !profile.secretAccessKey.trim()) throw new Error('Missing S3 credentials');
}

/** An upload failure and whether another attempt could succeed. */
export class UploadError extends Error {
  constructor(
    message: string,
    readonly retryable: boolean,
  ) {
    super(message);
  }
}

/** The wait before attempt `attempt` + 1: 1 s doubling per attempt, at most 8 s, ±20 %. */
export function backoffMs(attempt: number, random: () => number = Math.random): number {
  const base = Math.min(BACKOFF_MAX_MS, BACKOFF_BASE_MS * 2 ** (attempt - 1));
  return Math.round(base * (1 + BACKOFF_JITTER * (2 * random() - 1)));
}

export interface BrowserUploadOptions {
  fetch?: typeof fetch;
  now?: () => Date;
  sleep?: (ms: number) => Promise<void>;
  timeoutMs?: number;
}

async function putOnce(client: AwsClient, url: string, file: PublicFile, fetchImpl: typeof fetch, timeoutMs: number): Promise<void> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const request = await client.sign(url, { method: 'PUT', body: file.bytes as BodyInit, headers: { 'content-type': file.type } });
    let response: Response;
    try {
      response = await fetchImpl(request, { signal: controller.signal });
    } catch (error) {
      const timedOut = controller.signal.aborted;
      // A read that stalled until the deadline is not tried again: it would stall the same way.
      throw new UploadError(timedOut ? 'Upload timed out' : `Upload failed: ${error instanceof Error ? error.message : String(error)}`, !timedOut);
    }
    if (response.ok) return;
    throw new UploadError(`Upload failed with HTTP status ${response.status}`, ![401, 403, 404].includes(response.status));
  } finally {
    clearTimeout(timer);
  }
}

/** The page's own upload, for browser mode: up to three attempts, each within 60 s. Gives the public URL. */
export async function uploadFromBrowser(profile: S3Profile, file: PublicFile, options: BrowserUploadOptions = {}): Promise<string> {
  checkUploadProfile(profile);
  const target = browserS3Target(profile);
  const client = new AwsClient({ accessKeyId: target.accessKeyId, secretAccessKey: target.secretAccessKey, service: 's3', region: target.region });
  const key = uploadObjectKey(profile.uploadPath, file.name, (options.now ?? (() => new Date()))(), randomUploadId());
  const url = `${bucketUrl(profile)}/${key.split('/').map(encodeURIComponent).join('/')}`;
  const sleep = options.sleep ?? ((ms) => new Promise<void>((done) => setTimeout(done, ms)));
  for (let attempt = 1; ; attempt++) {
    try {
      await putOnce(client, url, file, options.fetch ?? fetch.bind(globalThis), options.timeoutMs ?? UPLOAD_TIMEOUT_MS);
      return publicObjectUrl(profile, key);
    } catch (error) {
      const retryable = error instanceof UploadError ? error.retryable : false;
      if (!retryable || attempt >= UPLOAD_ATTEMPTS) throw error;
      await sleep(backoffMs(attempt));
    }
  }
}

/** Uploads through the host where there is one (it names the object and the address), else from the page. */
export async function uploadPublicFile(profile: S3Profile, file: PublicFile): Promise<string> {
  if (!runtimeBridge.runtime.hasNativeHost) return uploadFromBrowser(profile, file);
  checkUploadProfile(profile);
  return runtimeBridge.s3.upload({ name: file.name, type: file.type, buffer: await bytesToBase64(file.bytes) }, profile);
}
