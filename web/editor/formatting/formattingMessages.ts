// The slash menu's, the suggestions' and the table of contents' texts in both
// languages; the application catalogue merges them.
import type { Language } from '../../shell/i18n/language';

export const formattingMessages = {
  'zh-CN': {
    commands: {
      image: { title: '图片', subtext: '插入图片 (Upload/Url)' },
      table: { title: '表格', subtext: '插入简单表格' },
      callout: { title: '高亮块', subtext: '醒目的提示信息' },
      divider: { title: '分割线', subtext: '水平分割线' },
      text: { title: '普通文本', subtext: '开始新的段落' },
      h1: { title: '一级标题', subtext: '最大的标题' },
      h2: { title: '二级标题', subtext: '中等标题' },
      h3: { title: '三级标题', subtext: '小标题' },
      quote: { title: '引用', subtext: '引用一段文本' },
      ul: { title: '无序列表', subtext: '简单的圆点列表' },
      ol: { title: '有序列表', subtext: '带序号的列表' },
      task: { title: '任务列表', subtext: '待办事项列表' },
      math: { title: '数学公式', subtext: '插入 LaTeX 公式' },
      code: { title: '代码块', subtext: '代码片段' },
      paper: { title: '画板', subtext: '插入绘图画板' },
      emoji: { title: 'Emoji', subtext: '插入表情符号' },
      mention: { title: '提及', subtext: '提及文档或项目' },
      groups: { basic: '基础', text: '文本', list: '列表', media: '媒体', advanced: '高级', other: '其他' },
      noResult: '没有结果',
    },
    emojiPicker: {
      noMatch: '未找到 Emoji',
      search: '搜索 Emoji',
    },
    mentions: {
      noMatch: '未找到文档或项目',
      document: '文档',
      project: '项目',
    },
    toc: {
      title: '目录',
      hide: '隐藏目录',
      show: '显示目录',
    },
  },
  'en-US': {
    commands: {
      image: { title: 'Image', subtext: 'Insert Image (Upload/Url)' },
      table: { title: 'Table', subtext: 'Insert simple table' },
      callout: { title: 'Callout', subtext: 'Highlighted information' },
      divider: { title: 'Divider', subtext: 'Horizontal rule' },
      text: { title: 'Text', subtext: 'Start a new paragraph' },
      h1: { title: 'Heading 1', subtext: 'Big heading' },
      h2: { title: 'Heading 2', subtext: 'Medium heading' },
      h3: { title: 'Heading 3', subtext: 'Small heading' },
      quote: { title: 'Quote', subtext: 'Blockquote' },
      ul: { title: 'Bullet List', subtext: 'Simple bullet list' },
      ol: { title: 'Ordered List', subtext: 'Numbered list' },
      task: { title: 'Task List', subtext: 'Todo list' },
      math: { title: 'Math Formula', subtext: 'Insert LaTeX formula' },
      code: { title: 'Code Block', subtext: 'Code snippet' },
      paper: { title: 'Canvas', subtext: 'Insert drawing canvas' },
      emoji: { title: 'Emoji', subtext: 'Insert emoji' },
      mention: { title: 'Mention', subtext: 'Mention a document or project' },
      groups: { basic: 'Basic', text: 'Text', list: 'List', media: 'Media', advanced: 'Advanced', other: 'Other' },
      noResult: 'No result',
    },
    emojiPicker: {
      noMatch: 'No emojis found',
      search: 'Search Emoji',
    },
    mentions: {
      noMatch: 'No documents or projects found',
      document: 'Document',
      project: 'Project',
    },
    toc: {
      title: 'Table of Contents',
      hide: 'Hide Contents',
      show: 'Show Contents',
    },
  },
} as const satisfies Record<Language, unknown>;
