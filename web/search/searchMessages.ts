// The search dialog's catalogue texts in both languages.
import type { Language } from '../shell/i18n/language';

export const searchMessages = {
  'zh-CN': {
    globalSearch: {
      open: '搜索',
      placeholder: '搜索文件内容...',
      close: '关闭搜索',
      searching: '正在搜索...',
      noResults: '未找到相关结果',
      hint: '输入关键词开始搜索',
      summary: '找到 {fileCount} 个文件中的 {matchCount} 个匹配',
      documents: '文档',
      items: '配置项',
      itemSummary: '{count} 个配置项',
      personalSpace: '个人空间',
      showMore: '显示更多结果',
      moreLines: '还有 {count} 行匹配',
    },
  },
  'en-US': {
    globalSearch: {
      open: 'Search',
      placeholder: 'Search file contents...',
      close: 'Close search',
      searching: 'Searching...',
      noResults: 'No matching results',
      hint: 'Type a keyword to start searching',
      summary: 'Found {matchCount} matches in {fileCount} files',
      documents: 'Documents',
      items: 'Workspace items',
      itemSummary: '{count} workspace items',
      personalSpace: 'Personal space',
      showMore: 'Show more results',
      moreLines: '{count} more matching lines',
    },
  },
} as const satisfies Record<Language, unknown>;
