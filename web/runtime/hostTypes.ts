// Records exchanged with the host's commands and events.

export interface SaveDialogResult {
  canceled: boolean;
  filePath?: string | null;
}

export interface OpenDialogResult {
  canceled: boolean;
  filePaths: string[];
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
  buffer?: number[] | null;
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

export interface S3DownloadResult {
  success: boolean;
  base64: string;
  message?: string;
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
