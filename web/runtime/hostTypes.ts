// Records exchanged with the host's commands and events.

export interface SaveDialogResult {
  canceled: boolean;
  filePath?: string | null;
}

export interface OpenDialogResult {
  canceled: boolean;
  filePaths: string[];
}

/** What a secret copy gives: seconds until the clipboard is cleared, 0 when it is not. */
export interface SecretCopy {
  clearAfterSeconds: number;
}

/** One Markdown file of a folder import, path relative to the chosen folder. */
export interface MarkdownFile {
  name: string;
  content: string;
  relativePath: string;
}

/** Connection profile as the host reads it; extra keys are ignored by the host. */
export interface S3Config {
  endpoint: string;
  accessKeyId: string;
  secretAccessKey: string;
  region?: string | null;
  bucket?: string | null;
  publicUrl?: string | null;
  uploadPath?: string | null;
  [extra: string]: unknown;
}

export interface S3UploadPayload {
  name: string;
  type: string;
  path?: string | null;
  key?: string | null;
  /** The bytes in standard base64 (the host still reads the older array of integers). */
  buffer?: string | null;
}

export interface S3Diagnosis {
  message: string;
  detail?: string;
  hint?: string;
  suspectFields?: string[];
  errorCode?: string;
}

export interface S3BasicResult extends S3Diagnosis {
  success: boolean;
}

export interface S3FileEntry {
  key: string | null;
  size: number | null;
  lastModified: string | null;
}

export interface S3ListResult extends Partial<S3Diagnosis> {
  success: boolean;
  files: S3FileEntry[];
  /** Listed with a delimiter: the common prefixes, each ending in the delimiter. */
  prefixes?: string[];
}

export interface S3BucketEntry {
  name: string;
  region?: string;
  endpoint?: string;
}

export interface S3DiscoverResult extends Partial<S3Diagnosis> {
  success: boolean;
  buckets: S3BucketEntry[];
}

/** Why an object request failed, when the service answered: 404 with "NoSuchKey" means the object is not there. */
export interface S3RequestFailure {
  message?: string;
  status?: number;
  errorCode?: string;
  /** The transport's words when no answer came (refused, timed out…). */
  detail?: string;
}

export interface S3DownloadResult extends S3RequestFailure {
  success: boolean;
  base64: string;
  etag?: string;
  /** Asked with `ifNoneMatch` and unchanged: no bytes came. */
  notModified?: boolean;
}

export interface S3HeadResult extends S3RequestFailure {
  success: boolean;
  exists?: boolean;
  size?: number;
  etag?: string;
}

/** One sealed vault file to send to `key`. */
export interface S3VaultUpload {
  relativePath: string;
  key: string;
  contentType?: string;
  /** Preconditions passed to the service as they are, where it honours them. */
  ifMatch?: string;
  ifNoneMatch?: string;
}

/** One object to write (atomically) at a vault path. */
export interface S3VaultDownload {
  key: string;
  relativePath: string;
  ifNoneMatch?: string;
}

export interface S3TransferResult extends S3RequestFailure {
  success: boolean;
  key: string;
  relativePath: string;
  size?: number;
  etag?: string;
  notModified?: boolean;
}

/** `results` answer the items in the order given. */
export interface S3BatchResult {
  success: boolean;
  succeeded: number;
  failed: number;
  results: S3TransferResult[];
}

export interface VaultFileChangedPayload {
  eventType: 'add' | 'change' | 'unlink';
  path: string;
  timestamp: number;
}

export interface CriticalOperationBlockedPayload {
  action: string;
  reason: string | null;
}

export interface WindowSize {
  width: number;
  height: number;
}

/** What callbacks of the payload-carrying host events receive first. */
export interface HostEvent<P> {
  event: string;
  payload: P;
}

/** What the update server offers, as the host checked it. */
export interface UpdateCheckResult {
  available: boolean;
  version?: string;
  currentVersion?: string;
  date?: string;
  body?: string;
  /** The release record as the server sent it (its `url` and `signature` among the rest). */
  rawJson?: Record<string, unknown>;
}

/** One step of a download: "Started" {contentLength}, "Progress" {chunkLength}, "Finished". */
export interface UpdateDownloadEvent {
  event: 'Started' | 'Progress' | 'Finished';
  data: { contentLength?: number; chunkLength?: number };
}
