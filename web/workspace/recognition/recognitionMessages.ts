// Catalogue texts of paste recognition, under `devWorkspace.recognition`.
import { catalogueText } from '../../shell/i18n/catalogueText';
import { readLanguage, type Language } from '../../shell/i18n/language';

export const recognitionMessages = {
  'zh-CN': {
    devWorkspace: {
      recognition: {
        fieldLabels: {
          name: '配置名称',
          type: '类型',
          note: '备注',
          websiteType: '网址类型',
          url: '网址',
          panelType: '面板类型',
          username: '用户名',
          password: '密码',
          accountType: '账号类型',
          loginUrl: '登录地址',
          systemName: '系统名称',
          mfaNote: 'MFA 说明',
          dbType: '数据库类型',
          host: '主机',
          port: '端口',
          database: '数据库名',
          serverType: '服务器类型',
          authType: '认证类型',
          privateKey: '私钥',
          provider: '服务商',
          key: 'Key',
          secret: 'Secret',
          endpoint: '接口地址',
          apiKey: 'API Key',
          defaultModel: '默认模型',
          platformType: '平台类型',
          consoleUrl: '控制台地址',
          credential: '凭证',
          metadata: '附加信息',
          accessType: '接入类型',
          content: '内容',
          relatedDocIds: '关联文档',
          otpSecret: '一次性密码密钥',
        },
        typeLabels: {
          website: '项目网址',
          panel: '面板后台',
          account: '账号密码',
          database: '数据库',
          server: '服务器',
          apikey: 'API Key / Secret',
          aiprovider: 'AI 配置',
          platform: '第三方平台',
          devaccess: '开发接入',
        },
        fallbackNames: {
          database: '数据库',
          panel: '面板',
          server: '服务器',
          website: '网址',
          account: '账号',
          apikey: 'API Key',
          aiprovider: 'AI 配置',
          platform: '平台',
          devaccess: '开发接入',
          config: '配置',
        },
        defaultTypeReason: '使用默认类型',
        runnerUp: '{reason}; 次选：{type}({score})',
        missingRequired: '缺少必填项：{fields}',
        lowConfidence: '识别置信度较低，建议确认类型',
        internalUrl: '内部地址：{url}',
        applied: '已识别为{type}，请确认后保存',
      },
    },
  },
  'en-US': {
    devWorkspace: {
      recognition: {
        fieldLabels: {
          name: 'Config name',
          type: 'Type',
          note: 'Notes',
          websiteType: 'Website type',
          url: 'URL',
          panelType: 'Panel type',
          username: 'Username',
          password: 'Password',
          accountType: 'Account type',
          loginUrl: 'Login URL',
          systemName: 'System name',
          mfaNote: 'MFA note',
          dbType: 'Database type',
          host: 'Host',
          port: 'Port',
          database: 'Database name',
          serverType: 'Server type',
          authType: 'Auth type',
          privateKey: 'Private key',
          provider: 'Provider',
          key: 'Key',
          secret: 'Secret',
          endpoint: 'Endpoint',
          apiKey: 'API key',
          defaultModel: 'Default model',
          platformType: 'Platform type',
          consoleUrl: 'Console URL',
          credential: 'Credential',
          metadata: 'Metadata',
          accessType: 'Access type',
          content: 'Content',
          relatedDocIds: 'Linked docs',
          otpSecret: 'One-time password secret',
        },
        typeLabels: {
          website: 'Project URLs',
          panel: 'Panel backend',
          account: 'Accounts',
          database: 'Database',
          server: 'Server',
          apikey: 'API Key / Secret',
          aiprovider: 'AI settings',
          platform: 'Third-party platform',
          devaccess: 'Dev access',
        },
        fallbackNames: {
          database: 'Database',
          panel: 'Panel',
          server: 'Server',
          website: 'Website',
          account: 'Account',
          apikey: 'API key',
          aiprovider: 'AI settings',
          platform: 'Platform',
          devaccess: 'Dev access',
          config: 'Config',
        },
        defaultTypeReason: 'Using default type',
        runnerUp: '{reason}; runner-up: {type}({score})',
        missingRequired: 'Missing required fields: {fields}',
        lowConfidence: 'Low recognition confidence. Please confirm the type.',
        internalUrl: 'Internal URL: {url}',
        applied: 'Recognized as {type}. Please confirm before saving.',
      },
    },
  },
} as const satisfies Record<Language, unknown>;

/** A text under `devWorkspace.recognition` with its placeholders filled in. */
export function recognitionText(key: string, params: Record<string, string | number> = {}, language: Language = readLanguage()): string {
  return catalogueText(recognitionMessages[language], `devWorkspace.recognition.${key}`, params);
}

/** The label of a recognised field, or the key itself. */
export function fieldLabel(key: string, language: Language = readLanguage()): string {
  const label = recognitionText(`fieldLabels.${key}`, {}, language);
  return label.startsWith('devWorkspace.') ? key : label;
}

/** The word a type's default name starts with ("Database", "Server", …), or "Config". */
export function fallbackWord(type: string, language: Language = readLanguage()): string {
  return recognitionText(`fallbackNames.${type}`, {}, language);
}
