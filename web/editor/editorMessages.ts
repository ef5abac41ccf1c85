// The editor's own catalogue texts in both languages. Block views are built
// outside any component, so they read the current language themselves; the
// application catalogue merges the same keys.
import { catalogueText } from '../shell/i18n/catalogueText';
import { readLanguage, type Language } from '../shell/i18n/language';

export const editorMessages = {
  'zh-CN': {
    editor: {
      blocks: {
        secretBlock: '隐藏内容',
        credentialBlock: '凭证',
        serviceBlock: '服务配置',
        aiProviderBlock: 'AI 配置',
        linkBlock: '链接卡片',
        paper: '画板',
        mathBlock: '数学公式',
        imageUpload: '图片上传',
        strokes: '{count} 笔',
        readOnly: '此版本暂不能编辑此块，内容会原样保留。',
      },
    },
  },
  'en-US': {
    editor: {
      blocks: {
        secretBlock: 'Hidden Content',
        credentialBlock: 'Credential',
        serviceBlock: 'Service',
        aiProviderBlock: 'AI Provider',
        linkBlock: 'Link card',
        paper: 'Drawing',
        mathBlock: 'Math formula',
        imageUpload: 'Image upload',
        strokes: '{count} strokes',
        readOnly: 'This version cannot edit this block yet; it is kept as it is.',
      },
    },
  },
} as const satisfies Record<Language, unknown>;

/** The text under a dotted key in the current language, with `{name}` placeholders filled in. */
export function editorText(key: string, params: Record<string, string | number> = {}): string {
  return catalogueText(editorMessages[readLanguage()], key, params);
}
