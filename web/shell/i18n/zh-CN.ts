const zhCN = {
  app: {
    title: 'Zarel',
  },
  language: {
    label: '界面语言',
    'zh-CN': '简体中文',
    'en-US': 'English',
  },
  runtimePanel: {
    title: '运行环境',
    kind: '运行方式',
    kinds: {
      browser: '浏览器',
      desktop: '桌面应用',
    },
    platform: '平台',
    hasNativeHost: '桌面宿主功能',
    yes: '是',
    no: '否',
  },
};

export type MessageSchema = typeof zhCN;

export default zhCN;
