// Texts of the editor page's display modes (full width, device preview,
// presentation) and of the copy for WeChat, merged into the application catalogue.
import type { Language } from '../../shell/i18n/language';

export const presentMessages = {
  'zh-CN': {
    editorPage: {
      fullWidth: {
        enter: '开启全宽模式',
        exit: '退出全宽模式',
      },
      wechat: {
        copy: '复制为公众号/知乎格式',
        copied: '已复制！可直接粘贴到微信公众号或知乎编辑器中。',
        failed: '复制失败，请重试。',
        imagesLeftOut: '已复制，但有 {count} 张图片无法打开，粘贴后不会显示。',
      },
      preview: {
        open: '设备预览',
        close: '关闭预览',
        device: '预览设备',
        desktop: '桌面端',
        tablet: '平板',
        mobile: '手机',
      },
      presentation: {
        open: '演示模式',
        exit: '退出演示',
      },
    },
  },
  'en-US': {
    editorPage: {
      fullWidth: {
        enter: 'Enter full-width mode',
        exit: 'Exit full-width mode',
      },
      wechat: {
        copy: 'Copy for WeChat/Zhihu',
        copied: 'Copied! Paste it straight into the WeChat Official Accounts or Zhihu editor.',
        failed: 'Copy failed, please try again.',
        imagesLeftOut: 'Copied, but {count} image(s) could not be opened and will not show where you paste.',
      },
      preview: {
        open: 'Device Preview',
        close: 'Close Preview',
        device: 'Preview device',
        desktop: 'Desktop',
        tablet: 'Tablet',
        mobile: 'Mobile',
      },
      presentation: {
        open: 'Presentation Mode',
        exit: 'Exit Presentation',
      },
    },
  },
} as const satisfies Record<Language, unknown>;
