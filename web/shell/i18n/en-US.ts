import type { MessageSchema } from './zh-CN';

const enUS: MessageSchema = {
  app: {
    title: 'Zarel',
  },
  language: {
    label: 'Language',
    'zh-CN': '简体中文',
    'en-US': 'English',
  },
  runtimePanel: {
    title: 'Runtime',
    kind: 'Runs as',
    kinds: {
      browser: 'Browser',
      desktop: 'Desktop app',
    },
    platform: 'Platform',
    hasNativeHost: 'Desktop host features',
    yes: 'Yes',
    no: 'No',
  },
};

export default enUS;
