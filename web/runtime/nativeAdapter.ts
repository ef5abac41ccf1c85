import { createEventRegistry } from './eventRegistry';
import type {
  CriticalOperationBlockedPayload,
  UpdateDownloadEvent,
  VaultFileChangedPayload,
  WindowSize,
} from './hostTypes';
import { createLogger } from './logger';
import { type HostMarkdownEntry, normalizeMarkdownEntry } from './markdownImport';
import { getNativeHost, invokeHost as invoke, listenHostEvent, readVaultFileBytes } from './nativeHost';
import type { EventCallback, RuntimeAdapter } from './runtimeAdapter';

const registry = createEventRegistry(listenHostEvent);

function bytesFromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Answers "before-quit" once `save` settled: a failed save must not keep the app from ending. */
async function saveThenLetQuit(save: () => Promise<void>): Promise<void> {
  try {
    await save();
  } catch (error) {
    createLogger('App').error('Saving before quitting failed', error);
  }
  await invoke('ready_to_quit');
}

/** Bytes straight from the host where it serves them, through base64 otherwise. */
async function readVaultBinary(relativePath: string): Promise<Uint8Array> {
  const url = getNativeHost()?.vaultFilesUrl;
  if (url) return readVaultFileBytes(url, relativePath);
  return bytesFromBase64(await invoke<string>('vault_read_binary_base64', { relativePath }));
}

/** The install's progress arrives as host events while the command runs. */
async function downloadAndInstall(onEvent: (event: UpdateDownloadEvent) => void): Promise<void> {
  const stop = await listenHostEvent('update-download-progress', (payload) => onEvent(payload as UpdateDownloadEvent));
  try {
    await invoke('update_download_and_install');
  } finally {
    stop();
  }
}

function withEvent<P>(name: string, callback: EventCallback<P>) {
  return (payload: unknown) => callback({ event: name, payload: payload as P }, payload as P);
}

export const nativeAdapter: RuntimeAdapter = {
  debug: {
    log: (message) => invoke('debug_log', { message }),
  },
  window: {
    setMenuBarVisible: (visible) => invoke('set_menu_bar_visible', { visible }),
    setCriticalOperationActive: (active, reason) => invoke('set_critical_operation_active', { active, reason }),
    openUrl: (url) => invoke('open_url', { url }),
    close: () => invoke('window_close'),
    minimize: () => invoke('window_minimize'),
    toggleMaximize: () => invoke('window_toggle_maximize'),
    setFullscreen: (on) => invoke('window_set_fullscreen', { on }),
    isFullscreen: () => invoke('window_is_fullscreen'),
    isMaximized: () => invoke('window_is_maximized'),
    startDragging: () => invoke('window_start_dragging'),
    onResized: (callback) => listenHostEvent('window-resized', (size) => callback(size as WindowSize)),
  },
  commands: {
    run: (command) => invoke('run_app_command', { command }),
  },
  telemetry: {
    send: (records) => invoke('telemetry_send', { records }),
  },
  updates: {
    appVersion: async () => (await invoke<{ version: string }>('app_version')).version,
    check: () => invoke('update_check'),
    downloadAndInstall,
    relaunch: () => invoke('relaunch_app'),
  },
  clipboard: {
    writeText: (text, html) => invoke('clipboard_write_text', { text, html }),
    writeSecret: (text) => invoke('clipboard_write_secret', { text }),
  },
  storage: {
    getValue: (key) => invoke('store_get_value', { key }),
    setValue: (key, value) => invoke('store_set_value', { key, value }),
  },
  content: {
    saveFileContent: (id, content) => invoke('save_file_content', { id, content }),
    getFileContent: (id) => invoke('get_file_content', { id }),
    deleteFileContent: (id) => invoke('delete_file_content', { id }),
    copyFileContent: (sourceId, targetId) => invoke('copy_file_content', { sourceId, targetId }),
  },
  dialog: {
    showSaveDialog: () => invoke('show_save_dialog'),
    showOpenDialog: () => invoke('show_open_dialog'),
    showOpenFolderDialog: () => invoke('show_open_folder_dialog'),
    importMarkdownFiles: async (folderPath) =>
      (await invoke<HostMarkdownEntry[]>('import_markdown_files', { folderPath })).map(normalizeMarkdownEntry),
    selectVaultDirectory: () => invoke('select_vault_directory'),
    exportFile: (content, defaultName) => invoke('export_file', { content, defaultName }),
    exportSecretFile: (content, defaultName) => invoke('export_secret_file', { content, defaultName }),
    exportBinaryFileBase64: (contentBase64, defaultName) =>
      invoke('export_binary_file_base64', { contentBase64, defaultName }),
    exportJsonFile: (content, defaultName) => invoke('export_json_file', { content, defaultName }),
    importJsonFile: () => invoke('import_json_file'),
  },
  vault: {
    getRoot: () => invoke('vault_get_root'),
    setRoot: (vaultPath) => invoke('vault_set_root', { vaultPath }),
    exists: (relativePath) => invoke('vault_exists', { relativePath }),
    mkdir: (relativePath) => invoke('vault_mkdir', { relativePath }),
    readText: (relativePath) => invoke('vault_read_text', { relativePath }),
    readBinaryBase64: (relativePath) => invoke('vault_read_binary_base64', { relativePath }),
    readBinary: readVaultBinary,
    delete: (relativePath) => invoke('vault_delete', { relativePath }),
    writeText: (relativePath, content) => invoke('vault_write_text', { relativePath, content }),
    writeBinaryBase64: (relativePath, base64) => invoke('vault_write_binary_base64', { relativePath, base64 }),
    rename: (fromRelativePath, toRelativePath) => invoke('vault_rename', { fromRelativePath, toRelativePath }),
  },
  s3: {
    testConnection: (config) => invoke('s3_test_connection', { config }),
    discoverBuckets: (config, provider) => invoke('s3_discover_buckets', { config, provider }),
    upload: (file, config) => invoke('s3_upload', { file, config }),
    deleteFile: (key, config) => invoke('s3_delete_file', { key, config }),
    downloadFile: (key, config, options) => invoke('s3_download_file', { key, config, ...options }),
    listFiles: (prefix, config, options = {}) => invoke('s3_list_files', { prefix, config, ...options }),
    headObject: (key, config) => invoke('s3_head_object', { key, config }),
    uploadVaultFile: (transfer, config) => invoke('s3_upload_vault_file', { ...transfer, config }),
    downloadVaultFile: (transfer, config) => invoke('s3_download_vault_file', { ...transfer, config }),
    uploadVaultFiles: (items, config) => invoke('s3_upload_vault_files', { items, config }),
    downloadVaultFiles: (items, config) => invoke('s3_download_vault_files', { items, config }),
  },
  events: {
    onLockVault: (callback) => registry.on('lock-vault', () => callback()),
    offLockVault: async () => registry.off('lock-vault'),
    onSwitchVault: (callback) => registry.on('switch-vault', () => callback()),
    offSwitchVault: async () => registry.off('switch-vault'),
    onVaultFileChanged: (callback) =>
      registry.on('vault-file-changed', withEvent<VaultFileChangedPayload>('vault-file-changed', callback)),
    offVaultFileChanged: async () => registry.off('vault-file-changed'),
    onCriticalOperationBlocked: (callback) =>
      registry.on(
        'critical-operation-blocked',
        withEvent<CriticalOperationBlockedPayload>('critical-operation-blocked', callback),
      ),
    offCriticalOperationBlocked: async () => registry.off('critical-operation-blocked'),
    onBeforeQuit: (save) => registry.on('before-quit', () => void saveThenLetQuit(save)),
    offBeforeQuit: async () => registry.off('before-quit'),
  },
};
