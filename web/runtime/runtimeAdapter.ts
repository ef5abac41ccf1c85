import type {
  CriticalOperationBlockedPayload,
  HostEvent,
  MarkdownFile,
  OpenDialogResult,
  S3BasicResult,
  S3BatchResult,
  S3Config,
  S3DiscoverResult,
  S3DownloadResult,
  S3HeadResult,
  S3ListResult,
  S3TransferResult,
  S3UploadPayload,
  S3VaultDownload,
  S3VaultUpload,
  SaveDialogResult,
  UpdateCheckResult,
  UpdateDownloadEvent,
  SecretCopy,
  VaultFileChangedPayload,
  WindowSize,
} from './hostTypes';
import type { Unsubscribe } from './nativeHost';

export type EventCallback<P> = (event: HostEvent<P>, payload: P) => void;

/** The operations both adapters implement; every one gives a promise. */
export interface RuntimeAdapter {
  debug: {
    log(message: string): Promise<void>;
  };
  window: {
    setMenuBarVisible(visible: boolean): Promise<void>;
    setCriticalOperationActive(active: boolean, reason?: string | null): Promise<void>;
    openUrl(url: string): Promise<void>;
    close(): Promise<void>;
    minimize(): Promise<void>;
    toggleMaximize(): Promise<void>;
    setFullscreen(on: boolean): Promise<void>;
    isFullscreen(): Promise<boolean>;
    isMaximized(): Promise<boolean>;
    startDragging(): Promise<void>;
    onResized(callback: (size: WindowSize) => void): Promise<Unsubscribe>;
  };
  commands: {
    run(command: string): Promise<void>;
  };
  telemetry: {
    /** Posts each record to the diagnostics service the host store names; `sent` answers them in order. */
    send(records: Record<string, unknown>[]): Promise<{ sent: boolean[] }>;
  };
  updates: {
    /** The running version, as the host was built. */
    appVersion(): Promise<string>;
    check(): Promise<UpdateCheckResult>;
    /** Downloads, verifies and installs the release the last check found. */
    downloadAndInstall(onEvent: (event: UpdateDownloadEvent) => void): Promise<void>;
    /** Ends the app once the page saved, and starts it again. */
    relaunch(): Promise<void>;
  };
  clipboard: {
    writeText(text: string, html?: string): Promise<void>;
    writeSecret(text: string): Promise<SecretCopy>;
  };
  storage: {
    getValue<T = unknown>(key: string): Promise<T | null>;
    setValue(key: string, value: unknown): Promise<void>;
  };
  content: {
    saveFileContent(id: string, content: string): Promise<void>;
    getFileContent(id: string): Promise<string | null>;
    deleteFileContent(id: string): Promise<void>;
    copyFileContent(sourceId: string, targetId: string): Promise<void>;
  };
  dialog: {
    showSaveDialog(): Promise<SaveDialogResult>;
    showOpenDialog(): Promise<OpenDialogResult>;
    showOpenFolderDialog(): Promise<OpenDialogResult>;
    importMarkdownFiles(folderPath: string): Promise<MarkdownFile[]>;
    selectVaultDirectory(): Promise<string | null>;
    exportFile(content: string, defaultName: string): Promise<void>;
    /** As `exportFile`, for a file that holds a secret: readable by its owner alone. */
    exportSecretFile(content: string, defaultName: string): Promise<void>;
    exportBinaryFileBase64(contentBase64: string, defaultName: string): Promise<void>;
    exportJsonFile(content: string, defaultName: string): Promise<void>;
    importJsonFile(): Promise<string | null>;
  };
  vault: {
    getRoot(): Promise<string | null>;
    setRoot(vaultPath: string | null): Promise<void>;
    exists(relativePath: string): Promise<boolean>;
    mkdir(relativePath: string): Promise<void>;
    readText(relativePath: string): Promise<string>;
    readBinaryBase64(relativePath: string): Promise<string>;
    /** The file's bytes, without base64 on the way where the host can serve them so. */
    readBinary(relativePath: string): Promise<Uint8Array>;
    delete(relativePath: string): Promise<void>;
    writeText(relativePath: string, content: string): Promise<void>;
    writeBinaryBase64(relativePath: string, base64: string): Promise<void>;
    rename(fromRelativePath: string, toRelativePath: string): Promise<void>;
  };
  s3: {
    testConnection(config: S3Config): Promise<S3BasicResult>;
    discoverBuckets(config: S3Config, provider?: string | null): Promise<S3DiscoverResult>;
    upload(file: S3UploadPayload, config: S3Config): Promise<string>;
    deleteFile(key: string, config: S3Config): Promise<S3BasicResult>;
    downloadFile(key: string, config: S3Config, options?: { ifNoneMatch?: string }): Promise<S3DownloadResult>;
    /** Every page of the prefix; with a delimiter, objects past it are given as common prefixes instead. */
    listFiles(prefix: string, config: S3Config, options?: { delimiter?: string }): Promise<S3ListResult>;
    headObject(key: string, config: S3Config): Promise<S3HeadResult>;
    /** Sealed files move between the vault folder and the bucket inside the host. */
    uploadVaultFile(transfer: S3VaultUpload, config: S3Config): Promise<S3TransferResult>;
    downloadVaultFile(transfer: S3VaultDownload, config: S3Config): Promise<S3TransferResult>;
    uploadVaultFiles(items: S3VaultUpload[], config: S3Config): Promise<S3BatchResult>;
    downloadVaultFiles(items: S3VaultDownload[], config: S3Config): Promise<S3BatchResult>;
  };
  events: {
    onLockVault(callback: () => void): Promise<void>;
    offLockVault(): Promise<void>;
    onSwitchVault(callback: () => void): Promise<void>;
    offSwitchVault(): Promise<void>;
    onVaultFileChanged(callback: EventCallback<VaultFileChangedPayload>): Promise<void>;
    offVaultFileChanged(): Promise<void>;
    onCriticalOperationBlocked(callback: EventCallback<CriticalOperationBlockedPayload>): Promise<void>;
    offCriticalOperationBlocked(): Promise<void>;
    /**
     * Host event "before-quit": the app is about to end. `save` writes what is pending; once it
     * settled (or failed) the host is told it may end the app, which it does in any case after a
     * few seconds.
     */
    onBeforeQuit(save: () => Promise<void>): Promise<void>;
    offBeforeQuit(): Promise<void>;
  };
}

export type RuntimeArea = keyof RuntimeAdapter;
