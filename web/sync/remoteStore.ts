// The bucket as sync sees it, through the host's S3 commands. Sealed vault
// files move between the vault folder and the bucket inside the host; only
// the manifest and the texts a merge needs reach the page. A missing object
// is told apart from a failure: only 404 "NoSuchKey" reads as absent, every
// other failure throws, so nothing is uploaded on the belief that the remote
// is empty.
import type { S3Config, S3FileEntry, S3RequestFailure, S3TransferResult } from '../runtime/hostTypes';
import type { RuntimeAdapter } from '../runtime/runtimeAdapter';

export class RemoteStoreError extends Error {
  readonly status: number | undefined;
  readonly code: string | undefined;

  constructor(
    readonly key: string,
    failure: S3RequestFailure,
    fallback: string,
  ) {
    const cause = [failure.status, failure.errorCode, failure.detail].filter((part) => part !== undefined).join(' ');
    super(`${failure.message || fallback} (${key})${cause ? `: ${cause}` : ''}`);
    this.name = 'RemoteStoreError';
    this.status = failure.status;
    this.code = failure.errorCode;
  }

  /** The service refused a conditional write: the object changed since the ETag given. */
  get preconditionFailed(): boolean {
    return this.status === 412;
  }

  /** The service does not know conditional writes at all. */
  get conditionsUnsupported(): boolean {
    return this.status === 501 || this.code === 'NotImplemented';
  }
}

function isNoSuchKey(failure: S3RequestFailure): boolean {
  return failure.status === 404 && (failure.errorCode === undefined || failure.errorCode === 'NoSuchKey');
}

export interface RemoteObject {
  base64: string;
  etag: string | null;
}

export interface RemoteListing {
  key: string;
  size: number | null;
  lastModified: string | null;
}

/** Preconditions of a write, sent where the service honours them. */
export interface WriteConditions {
  ifMatch?: string;
  ifNoneMatch?: string;
}

export interface VaultFileTransfer {
  key: string;
  relativePath: string;
}

export interface TransferOutcome extends VaultFileTransfer {
  /** null when it went through; the failure otherwise. */
  error: RemoteStoreError | null;
  /** For a download: there is no such object. */
  missing: boolean;
}

export interface RemoteStore {
  /** The object, null when there is no such key, or "unchanged" when it still has the ETag `ifNoneMatch`. */
  get(key: string, ifNoneMatch?: string): Promise<RemoteObject | null | 'unchanged'>;
  /** Whether the object exists (a cheap request without its body). */
  exists(key: string): Promise<boolean>;
  /** Uploads the vault file at `relativePath` as the object `key`; gives the new ETag when the service tells it. */
  uploadVaultFile(key: string, relativePath: string, conditions?: WriteConditions): Promise<string | null>;
  /** Downloads the object into the vault file at `relativePath`, replaced whole; false when there is no such key. */
  downloadToVaultFile(key: string, relativePath: string): Promise<boolean>;
  /** Many uploads at once, a few at a time inside the host; one outcome per item, in order. */
  uploadVaultFiles(items: VaultFileTransfer[]): Promise<TransferOutcome[]>;
  downloadVaultFiles(items: VaultFileTransfer[]): Promise<TransferOutcome[]>;
  delete(key: string): Promise<void>;
  list(prefix: string): Promise<RemoteListing[]>;
}

export type HostS3 = RuntimeAdapter['s3'];

export interface RemoteStoreOptions {
  s3: () => HostS3;
  config: () => S3Config;
}

function listingOf(entry: S3FileEntry): RemoteListing | null {
  return entry.key ? { key: entry.key, size: entry.size, lastModified: entry.lastModified } : null;
}

function outcomeOf(result: S3TransferResult, item: VaultFileTransfer, fallback: string): TransferOutcome {
  if (result.success) return { ...item, error: null, missing: false };
  return { ...item, error: new RemoteStoreError(item.key, result, fallback), missing: isNoSuchKey(result) };
}

export function createHostRemoteStore(options: RemoteStoreOptions): RemoteStore {
  const s3 = () => options.s3();

  return {
    async get(key, ifNoneMatch) {
      const result = await s3().downloadFile(key, options.config(), ifNoneMatch ? { ifNoneMatch } : {});
      if (result.success) return result.notModified ? 'unchanged' : { base64: result.base64, etag: result.etag ?? null };
      if (isNoSuchKey(result)) return null;
      throw new RemoteStoreError(key, result, 'Failed to download object');
    },
    async exists(key) {
      const result = await s3().headObject(key, options.config());
      if (!result.success) throw new RemoteStoreError(key, result, 'Failed to read object metadata');
      return result.exists === true;
    },
    async uploadVaultFile(key, relativePath, conditions = {}) {
      const result = await s3().uploadVaultFile({ key, relativePath, ...conditions }, options.config());
      if (!result.success) throw new RemoteStoreError(key, result, 'Failed to upload object');
      return result.etag ?? null;
    },
    async downloadToVaultFile(key, relativePath) {
      const result = await s3().downloadVaultFile({ key, relativePath }, options.config());
      if (result.success) return true;
      if (isNoSuchKey(result)) return false;
      throw new RemoteStoreError(key, result, 'Failed to download object');
    },
    async uploadVaultFiles(items) {
      if (items.length === 0) return [];
      const batch = await s3().uploadVaultFiles(items, options.config());
      return items.map((item, i) => outcomeOf(batch.results[i] ?? { success: false, key: item.key, relativePath: item.relativePath }, item, 'Failed to upload object'));
    },
    async downloadVaultFiles(items) {
      if (items.length === 0) return [];
      const batch = await s3().downloadVaultFiles(items, options.config());
      return items.map((item, i) => outcomeOf(batch.results[i] ?? { success: false, key: item.key, relativePath: item.relativePath }, item, 'Failed to download object'));
    },
    async delete(key) {
      const result = await s3().deleteFile(key, options.config());
      if (!result.success) throw new RemoteStoreError(key, { message: result.message, errorCode: result.errorCode }, 'Failed to delete object');
    },
    async list(prefix) {
      const result = await s3().listFiles(prefix, options.config());
      if (!result.success) {
        throw new RemoteStoreError(prefix, { message: result.message, errorCode: result.errorCode }, 'Failed to list objects');
      }
      return result.files.map(listingOf).filter((entry): entry is RemoteListing => entry !== null);
    },
  };
}
