// The texts of the editor page's workspace links (linked projects, related
// items) and of its conflicts view, in both languages.
import type { Language } from '../../shell/i18n/language';

export const relatedMessages = {
  'zh-CN': {
    sidebar: { conflicts: '冲突/未同步' },
    linkedProjects: {
      button: '关联项目',
      search: '搜索项目名称、归属或标签',
      none: '没有可关联的项目',
      unlink: '取消关联',
      linked: '已关联',
    },
    relatedPanel: {
      title: '关联',
      button: '关联',
      items: '关联配置',
      projects: '关联项目',
      empty: '暂无关联的配置或项目',
      standalone: '独立项目',
      close: '关闭',
      relations: {
        spec: '需求 / 规格',
        api: 'API 说明',
        deploy: '部署文档',
        note: '项目笔记',
        meeting: '会议纪要',
        other: '其他',
        fallback: '项目关联',
      },
    },
  },
  'en-US': {
    sidebar: { conflicts: 'Conflicts' },
    linkedProjects: {
      button: 'Linked projects',
      search: 'Search by name, affiliation or tag',
      none: 'No projects to link',
      unlink: 'Unlink',
      linked: 'Linked',
    },
    relatedPanel: {
      title: 'Links',
      button: 'Links',
      items: 'Linked items',
      projects: 'Linked projects',
      empty: 'No linked items or projects',
      standalone: 'No project',
      close: 'Close',
      relations: {
        spec: 'Spec',
        api: 'API docs',
        deploy: 'Deployment',
        note: 'Project notes',
        meeting: 'Meeting notes',
        other: 'Other',
        fallback: 'Project link',
      },
    },
  },
} as const satisfies Record<Language, unknown>;
