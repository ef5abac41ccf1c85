import { writePageClipboard } from './pageClipboard';
import type { RuntimeAdapter } from './runtimeAdapter';

/** Rejects like every host-only operation does in a plain browser. */
function unavailable(operation: string): () => Promise<never> {
  return () => Promise.reject(new Error(`${operation} is unavailable in browser mode`));
}

/** Resolves quietly where the missing host does no harm. */
function quietly<T>(value: T): () => Promise<T> {
  return () => Promise.resolve(value);
}

const nothing = quietly<void>(undefined);

export const browserAdapter: RuntimeAdapter = {
  debug: { log: nothing },
  window: {
    setMenuBarVisible: nothing,
    setCriticalOperationActive: nothing,
    openUrl: async (url) => {
      window.open(url, '_blank', 'noopener,noreferrer');
    },
    close: nothing,
    minimize: nothing,
    toggleMaximize: nothing,
    setFullscreen: nothing,
    isFullscreen: quietly(false),
    isMaximized: quietly(false),
    startDragging: nothing,
    onResized: () => Promise.resolve(() => {}),
  },
  commands: { run: nothing },
  telemetry: { send: unavailable('telemetry.send') },
  updates: {
    appVersion: unavailable('updates.appVersion'),
    check: unavailable('updates.check'),
    downloadAndInstall: unavailable('updates.downloadAndInstall'),
    relaunch: unavailable('updates.relaunch'),
  },
  clipboard: {
    writeText: writePageClipboard,
    // The page cannot tell whether the clipboard changed since, so it never clears it.
    writeSecret: async (text) => {
      await writePageClipboard(text);
      return { clearAfterSeconds: 0 };
    },
  },
  storage: {
    getValue: unavailable('storage.getValue'),
    setValue: unavailable('storage.setValue'),
  },
  content: {
    saveFileContent: unavailable('content.saveFileContent'),
    getFileContent: unavailable('content.getFileContent'),
    deleteFileContent: unavailable('content.deleteFileContent'),
    copyFileContent: unavailable('content.copyFileContent'),
  },
  dialog: {
    showSaveDialog: () => Promise.resolve({ canceled: true }),
    showOpenDialog: () => Promise.resolve({ canceled: true, filePaths: [] }),
    showOpenFolderDialog: () => Promise.resolve({ canceled: true, filePaths: [] }),
    importMarkdownFiles: unavailable('dialog.importMarkdownFiles'),
    selectVaultDirectory: quietly(null),
    exportFile: unavailable('dialog.exportFile'),
    exportSecretFile: unavailable('dialog.exportSecretFile'),
    exportBinaryFileBase64: unavailable('dialog.exportBinaryFileBase64'),
    exportJsonFile: unavailable('dialog.exportJsonFile'),
    importJsonFile: quietly(null),
  },
  vault: {
    getRoot: quietly(null),
    setRoot: unavailable('vault.setRoot'),
    exists: unavailable('vault.exists'),
    mkdir: unavailable('vault.mkdir'),
    readText: unavailable('vault.readText'),
    readBinaryBase64: unavailable('vault.readBinaryBase64'),
    readBinary: unavailable('vault.readBinary'),
    delete: unavailable('vault.delete'),
    writeText: unavailable('vault.writeText'),
    writeBinaryBase64: unavailable('vault.writeBinaryBase64'),
    rename: unavailable('vault.rename'),
  },
  s3: {
    testConnection: unavailable('s3.testConnection'),
    discoverBuckets: unavailable('s3.discoverBuckets'),
    upload: unavailable('s3.upload'),
    deleteFile: unavailable('s3.deleteFile'),
    downloadFile: unavailable('s3.downloadFile'),
    listFiles: unavailable('s3.listFiles'),
    headObject: unavailable('s3.headObject'),
    uploadVaultFile: unavailable('s3.uploadVaultFile'),
    downloadVaultFile: unavailable('s3.downloadVaultFile'),
    uploadVaultFiles: unavailable('s3.uploadVaultFiles'),
    downloadVaultFiles: unavailable('s3.downloadVaultFiles'),
  },
  events: {
    onLockVault: nothing,
    offLockVault: nothing,
    onSwitchVault: nothing,
    offSwitchVault: nothing,
    onVaultFileChanged: nothing,
    offVaultFileChanged: nothing,
    onCriticalOperationBlocked: nothing,
    offCriticalOperationBlocked: nothing,
    onBeforeQuit: nothing,
    offBeforeQuit: nothing,
  },
};
