// The files store's catalogue texts in both languages. The store names root
// categories and shows its refusals outside any component, so it reads the
// current language itself; the shell's catalogue carries the same keys.
import { catalogueText, lookupCatalogue } from '../shell/i18n/catalogueText';
import { readLanguage, type Language } from '../shell/i18n/language';

export const filesMessages = {
  'zh-CN': {
    sidebar: { notes: '文档', snippets: '碎片记录', diaries: '日记', trash: '回收站' },
    fileTree: {
      dialogs: {
        folderDepthLimit: '文件夹最多支持 {limit} 级，当前操作会超过限制。',
        folderImportDepthLimit: '导入目录超过 {limit} 级文件夹限制，请调整目录结构后重试。',
      },
      import: {
        locked: '请先解锁当前保险库，再导入文档。',
        noneFound: '未检测到可导入的 Markdown 文件。',
        failed: '导入失败，请检查路径或查看控制台日志。',
        dialogFailed: '导入失败，请检查控制台日志。',
        done: '已成功导入 {count} 个文件',
        special: '检测到以下特殊内容已处理：',
        images: '- 图片: {count} (需手动处理本地资源)',
        toggles: '- Toggle Block: {count} (已转为标题+列表)',
        databases: '- Database: {count} (已保留链接或文本)',
      },
    },
    sample: {
      welcome: {
        title: '欢迎使用 Zarel',
        intro: 'Zarel 把你的笔记、代码片段、日记和开发配置保存在本机的加密保险库里。',
        features: [
          '富文本编辑：表格、公式、代码块、图片和加密的秘密块',
          '文档、碎片记录和日记三个分类，文件夹最多三级',
          '开发工作区：项目、网站、服务器、数据库和 API 密钥',
          '可选的 S3 兼容云存储同步与恢复',
        ],
        reminder: '请妥善保管主密码和恢复密钥：丢失两者将无法找回保险库中的任何内容。',
      },
      work: '工作',
      meetingNotes: '会议记录.md',
      reactTips: 'React 技巧.md',
      diary: '2023-12-01.md',
    },
  },
  'en-US': {
    sidebar: { notes: 'Docs', snippets: 'Quick Notes', diaries: 'Diaries', trash: 'Trash' },
    fileTree: {
      dialogs: {
        folderDepthLimit: 'Folders can only be nested up to {limit} levels.',
        folderImportDepthLimit: 'The imported folder structure exceeds the {limit}-level folder limit.',
      },
      import: {
        locked: 'Unlock the current vault before importing documents.',
        noneFound: 'No Markdown files to import were found.',
        failed: 'Import failed. Check the path or the console log.',
        dialogFailed: 'Import failed. Check the console log.',
        done: 'Imported {count} files',
        special: 'This special content was converted:',
        images: '- Images: {count} (local files must be added by hand)',
        toggles: '- Toggle blocks: {count} (turned into a heading and a list)',
        databases: '- Databases: {count} (kept as a link or text)',
      },
    },
    sample: {
      welcome: {
        title: 'Welcome to Zarel',
        intro: 'Zarel keeps your notes, snippets, diaries and development settings in an encrypted vault on this machine.',
        features: [
          'Rich text: tables, math, code blocks, images and encrypted secret blocks',
          'Three categories (docs, quick notes, diaries) with folders up to three levels deep',
          'A dev workspace for projects, websites, servers, databases and API keys',
          'Optional sync and restore through S3-compatible storage',
        ],
        reminder: 'Keep your master password and recovery key safe: without both, nothing in the vault can be recovered.',
      },
      work: 'Work',
      meetingNotes: 'Meeting Notes.md',
      reactTips: 'React Tips.md',
      diary: '2023-12-01.md',
    },
  },
} as const satisfies Record<Language, unknown>;

/** The text under a dotted key in the current language, with `{name}` placeholders filled in. */
export function filesText(key: string, params: Record<string, string | number> = {}): string {
  return catalogueText(filesMessages[readLanguage()], key, params);
}

/** A list of texts under a dotted key in the current language. */
export function filesTextList(key: string): string[] {
  const value = lookupCatalogue(filesMessages[readLanguage()], key);
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
}
