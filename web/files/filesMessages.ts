// The files store's catalogue texts in both languages. The store names root
// categories and shows its refusals outside any component, so it reads the
// current language itself; the shell's catalogue carries the same keys.
import { readLanguage, type Language } from '../shell/i18n/language';

export const filesMessages = {
  'zh-CN': {
    sidebar: { notes: '文档', snippets: '碎片记录', diaries: '日记', trash: '回收站' },
    fileTree: {
      dialogs: {
        folderDepthLimit: '文件夹最多支持 {limit} 级，当前操作会超过限制。',
        folderImportDepthLimit: '导入目录超过 {limit} 级文件夹限制，请调整目录结构后重试。',
      },
    },
  },
  'en-US': {
    sidebar: { notes: 'Docs', snippets: 'Quick Notes', diaries: 'Diaries', trash: 'Trash' },
    fileTree: {
      dialogs: {
        folderDepthLimit: 'Folders can only be nested up to {limit} levels.',
        folderImportDepthLimit: 'The imported folder structure exceeds the {limit}-level folder limit.',
      },
    },
  },
} as const satisfies Record<Language, unknown>;

/** The text under a dotted key in the current language, with `{name}` placeholders filled in. */
export function filesText(key: string, params: Record<string, string | number> = {}): string {
  let value: unknown = filesMessages[readLanguage()];
  for (const part of key.split('.')) value = (value as Record<string, unknown> | undefined)?.[part];
  if (typeof value !== 'string') return key;
  return value.replace(/\{(\w+)\}/g, (match, name: string) => (name in params ? String(params[name]) : match));
}
