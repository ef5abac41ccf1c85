// The update service's catalogue texts in both languages. The service sets its
// status outside any component, so it reads the current language itself.
import { catalogueText } from '../i18n/catalogueText';
import { readLanguage, type Language } from '../i18n/language';

export const updateMessages = {
  'zh-CN': {
    update: {
      desktopOnly: '自动更新仅桌面端可用。',
      checking: '正在检查更新...',
      upToDate: '当前已经是最新版本。',
      found: '发现新版本 {version}。',
      notConfigured: '当前构建未配置自动更新地址，无法检查新版本。',
      checkFailed: '检查更新失败。请确认当前构建已配置 updater endpoint 和签名公钥。',
      nothingToInstall: '没有可安装的更新，请先检查更新。',
      busy: '另一个操作正在进行，请稍后再安装更新。',
      downloading: '正在下载更新包...',
      operation: '正在下载并安装更新...',
      preparing: '准备下载更新包...',
      progress: '下载进度 {percent}%',
      installed: '更新已安装，正在重启应用...',
      keyMismatch: '当前构建使用的 updater 公钥与更新包签名不匹配，请重新用同一把密钥重建客户端和更新包。',
      installFailed: '更新安装失败',
      button: '更新到 {version}',
      buttonPlain: '更新',
    },
    titlebarMenus: {
      help: { checkUpdates: '检查更新', upToDate: '当前已是最新版本', checkUpdatesFailed: '检查更新失败' },
    },
    settings: {
      update: {
        title: '更新',
        currentVersion: '当前版本',
        versionUnknown: '读取版本信息失败',
        check: '检查更新',
        downloadRestart: '下载并重启',
        confirmRestart: '这会下载新版本并重启应用。请先保存当前编辑内容，避免未保存的改动丢失。',
        endpoint: '更新服务器地址',
        endpointHint: '留空则不检查更新；只接受 HTTPS 地址。',
        endpointInvalid: '更新服务器地址必须以 https:// 开头。',
        endpointSaved: '更新服务器地址已保存。',
        available: '可更新到 {version}',
      },
    },
  },
  'en-US': {
    update: {
      desktopOnly: 'Automatic updates are available in the desktop app only.',
      checking: 'Checking for updates...',
      upToDate: 'You are on the latest version.',
      found: 'New version {version} found.',
      notConfigured: 'This build has no update address, so no new version can be checked.',
      checkFailed: 'Checking for updates failed. Make sure this build has an updater endpoint and signing key.',
      nothingToInstall: 'There is no update to install; check for updates first.',
      busy: 'Another operation is running; install the update once it has finished.',
      downloading: 'Downloading the update package...',
      operation: 'Downloading and installing the update...',
      preparing: 'Preparing to download the update package...',
      progress: 'Download progress {percent}%',
      installed: 'Update installed, restarting the app...',
      keyMismatch: "The update package's signature does not match this build's updater key: rebuild the app and the package with the same key.",
      installFailed: 'Installing the update failed',
      button: 'Update to {version}',
      buttonPlain: 'Update',
    },
    titlebarMenus: {
      help: { checkUpdates: 'Check for Updates', upToDate: 'You are already on the latest version', checkUpdatesFailed: 'Failed to check for updates' },
    },
    settings: {
      update: {
        title: 'Updates',
        currentVersion: 'Current version',
        versionUnknown: 'Failed to read version info',
        check: 'Check for updates',
        downloadRestart: 'Download and restart',
        confirmRestart: 'This will download a new version and restart the app. Please save any current edits first to avoid losing unsaved changes.',
        endpoint: 'Update server address',
        endpointHint: 'Leave empty to never check for updates; HTTPS addresses only.',
        endpointInvalid: 'The update server address must start with https://.',
        endpointSaved: 'Update server address saved.',
        available: 'Update to {version} available',
      },
    },
  },
} as const satisfies Record<Language, unknown>;

export function updateText(key: string, params: Record<string, string | number> = {}): string {
  return catalogueText(updateMessages[readLanguage()], key, params);
}
