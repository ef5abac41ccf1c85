// The bucket as sync sees it: objects by key, read, written, listed and
// deleted through the host's S3 commands. A missing object is told apart
// from a failure: only a missing object reads as null, every other failure
// throws, so nothing is uploaded on the belief that the remote is empty.
import type { S3Config, S3FileEntry } from '../runtime/hostTypes';
import type { RuntimeAdapter } from '../runtime/runtimeAdapter';
import { base64ToBytes } from '../vault/repository/codec';

export class RemoteStoreError extends Error {
  constructor(
    message: string,
    readonly key: string,
  ) {
    super(message);
    this.name = 'RemoteStoreError';
  }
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

export interface RemoteStore {
  /** The object, or null when there is no such key. */
  get(key: string): Promise<RemoteObject | null>;
  put(key: string, base64: string): Promise<void>;
  /** Uploads the vault file at `relativePath` as the object `key`. */
  uploadVaultFile(key: string, relativePath: string): Promise<void>;
  /** Downloads the object into the vault file at `relativePath`, replacing it whole; false when there is no such key. */
  downloadToVaultFile(key: string, relativePath: string): Promise<boolean>;
  delete(key: string): Promise<void>;
  list(prefix: string): Promise<RemoteListing[]>;
}

export type HostS3 = RuntimeAdapter['s3'];
export type HostVaultFiles = Pick<RuntimeAdapter['vault'], 'readBinaryBase64' | 'writeBinaryBase64'>;

export interface RemoteStoreOptions {
  s3: () => HostS3;
  vault: () => HostVaultFiles;
  config: () => S3Config;
}

function listingOf(entry: S3FileEntry): RemoteListing | null {
  return entry.key ? { key: entry.key, size: entry.size, lastModified: entry.lastModified } : null;
}

export function createHostRemoteStore(options: RemoteStoreOptions): RemoteStore {
  async function list(prefix: string): Promise<RemoteListing[]> {
    const result = await options.s3().listFiles(prefix, options.config());
    if (!result.success) throw new RemoteStoreError(result.message || `Failed to list ${prefix}`, prefix);
    return result.files.map(listingOf).filter((entry): entry is RemoteListing => entry !== null);
  }

  /** Whether the key is listed: the way to tell a missing object from a failed download. */
  async function exists(key: string): Promise<boolean> {
    return (await list(key)).some((entry) => entry.key === key);
  }

  async function get(key: string): Promise<RemoteObject | null> {
    const result = await options.s3().downloadFile(key, options.config());
    if (result.success) return { base64: result.base64, etag: null };
    if (!(await exists(key))) return null;
    throw new RemoteStoreError(result.message || `Failed to download ${key}`, key);
  }

  async function put(key: string, base64: string): Promise<void> {
    const buffer = Array.from(await base64ToBytes(base64));
    await options.s3().upload({ name: key, type: 'application/octet-stream', key, buffer }, options.config());
  }

  return {
    get,
    put,
    async uploadVaultFile(key, relativePath) {
      await put(key, await options.vault().readBinaryBase64(relativePath));
    },
    async downloadToVaultFile(key, relativePath) {
      const object = await get(key);
      if (!object) return false;
      await options.vault().writeBinaryBase64(relativePath, object.base64);
      return true;
    },
    async delete(key) {
      const result = await options.s3().deleteFile(key, options.config());
      if (!result.success) throw new RemoteStoreError(result.message || `Failed to delete ${key}`, key);
    },
    list,
  };
}
