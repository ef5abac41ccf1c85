// The dev workspace's catalogue texts in both languages, under `devWorkspace`.
// The shell merges them into its catalogue; the store and the pure modules
// read them through `workspaceText` in the current language.
import { catalogueText } from '../shell/i18n/catalogueText';
import { readLanguage, type Language } from '../shell/i18n/language';

export const workspaceMessages = {
  'zh-CN': {
    consoleSidebar: { devWorkspace: '开发工作台' },
    devWorkspace: {
      title: '开发工作台',
      configTypes: {
        website: '项目网址',
        panel: '面板后台',
        account: '账号密码',
        database: '数据库',
        server: '服务器',
        apikey: 'API Keys',
        aiprovider: 'AI 配置',
        platform: '第三方平台',
        devaccess: '开发接入',
      },
      workspaceFilters: { all: '全部', recent: '最近使用', docs: '已关联文档', secrets: '含密钥' },
      validation: {
        configNameRequired: '请填写配置名称',
        configTypeRequired: '请选择配置类型',
        fillInField: '请填写 {field}',
        providerRequired: '请填写服务商名称',
      },
      customTemplate: {
        nameRequired: '请填写模板名称',
        fieldKeyRequired: '第 {index} 个字段缺少字段键',
        fieldLabelRequired: '第 {index} 个字段缺少显示名称',
        duplicateKey: '字段键“{key}”重复',
        reservedKey: '字段键“{key}”是系统保留名称，请换一个',
        inUse: '该模板仍被配置使用，无法删除',
      },
      storage: {
        loadFailed: '开发工作台数据无法读取：{message}。文件已保留，在问题解决前不会写入任何更改。',
        readOnly: '开发工作台数据读取失败，当前不能保存更改。',
      },
      untitledProject: '未命名项目',
      initFailed: '开发工作台初始化失败',
      selectProjectPrompt: '请先在顶部选择已有项目，或进入项目管理创建新项目。',
      selectProjectFirst: '请先选择项目',
      addSuccess: '添加成功',
      saved: '保存成功',
      cloneSuffix: '副本',
      cloned: '配置已克隆',
      moved: '配置已移动',
      moveFailed: '配置移动失败',
      noAvailableTargetProject: '没有可用的目标项目',
      deleteConfigMessage: '确认删除“{name}”吗？它会移到回收站，之后可以恢复。',
      associatedDocMissing: '关联文档已不存在',
      packageExported: '工作台包已导出',
      packageImported: '工作台包已导入',
      exportWorkspacePackageTitle: '导出工作台包',
      exportWorkspacePackageMessage:
        '工作台包是未加密的 JSON 文件：其中 {itemCount} 条配置的所有密码、密钥、令牌和私钥都以明文写入，任何能读取该文件的人都能看到它们。请只保存到安全的位置，用完后删除。确定要导出吗？',
      exportWorkspacePackageConfirm: '我了解，导出明文',
      importWorkspacePackageMessage: '导入工作台包会覆盖当前开发工作台数据。包内包含 {projectCount} 个项目、{itemCount} 条配置，是否继续？',
      exportFormats: {
        'connection-string': '连接串',
        'ssh-config': 'SSH 配置',
        'ssh-command': 'SSH 命令',
        env: '.env',
        'raw-env': '原始 .env',
        certificate: '证书内容',
        'private-key': '私钥内容',
        json: 'JSON',
        'plain-text': '纯文本',
        yaml: 'YAML',
        'docker-compose-env': 'Docker Compose 环境变量',
        missingFields: '缺少字段：{fields}',
        invalidFields: '字段格式不正确，无法安全导出：{fields}',
        envValueUnwritable: '{fields} 的值含有空字符（NUL），环境变量无法保存',
        envShellOnly: '{fields} 的值同时含有单引号和 $、`、\\、" 或回车，已按 bash / zsh 的 $\'…\' 写法写出：用 shell 加载可原样读回，dotenv 类读取器会读到不同的值',
        noExportableFields: '没有可导出的字段',
        sshKeyFileHint: '私钥保存在 Zarel 中，请将其另存为此路径的文件',
        typeLine: '类型：{type}',
        templateLine: '模板：{name}',
      },
      configCard: {
        notifications: {
          copiedAs: '已复制为 {format}',
          // Plural by the seconds until the clipboard is cleared: never, one, more.
          copiedSecretAs: '已复制为 {format} | 已复制为 {format}，1 秒后从剪贴板清除 | 已复制为 {format}，{n} 秒后从剪贴板清除',
          copyFailed: '复制失败',
        },
      },
      exportDialog: {
        groupByConfig: '按配置分组',
        summary: '聚合了 {configCount} 个配置的 {envCount} 个环境变量',
        noExportable: '当前项目没有可导出的环境变量',
      },
      oneTimeCode: {
        label: '动态验证码',
        secondsLeft: '{seconds} 秒后刷新',
        copy: '复制验证码',
        invalid: '一次性密码密钥无效',
      },
    },
  },
  'en-US': {
    consoleSidebar: { devWorkspace: 'Dev workspace' },
    devWorkspace: {
      title: 'Dev workspace',
      configTypes: {
        website: 'Project URLs',
        panel: 'Panel backend',
        account: 'Accounts',
        database: 'Database',
        server: 'Server',
        apikey: 'API Keys',
        aiprovider: 'AI settings',
        platform: 'Third-party platform',
        devaccess: 'Dev access',
      },
      workspaceFilters: { all: 'All', recent: 'Recently used', docs: 'Linked docs', secrets: 'With secrets' },
      validation: {
        configNameRequired: 'Please fill in the config name',
        configTypeRequired: 'Please select a config type',
        fillInField: 'Please fill in {field}',
        providerRequired: 'Please enter a provider name',
      },
      customTemplate: {
        nameRequired: 'Please fill in the template name',
        fieldKeyRequired: 'Field {index} has no key',
        fieldLabelRequired: 'Field {index} has no label',
        duplicateKey: 'The field key “{key}” is used twice',
        reservedKey: 'The field key “{key}” is reserved; please choose another',
        inUse: 'This template is still used by configs and cannot be deleted',
      },
      storage: {
        loadFailed:
          'The dev workspace data could not be read: {message}. The file has been kept, and no changes will be written until the problem is solved.',
        readOnly: 'The dev workspace data could not be read, so changes cannot be saved right now.',
      },
      untitledProject: 'Untitled project',
      initFailed: 'Failed to initialize the developer workspace',
      selectProjectPrompt: 'Please select an existing project from the top, or create a new one in Project Management.',
      selectProjectFirst: 'Please select a project first',
      addSuccess: 'Added successfully',
      saved: 'Saved successfully',
      cloneSuffix: 'copy',
      cloned: 'Config cloned',
      moved: 'Config moved',
      moveFailed: 'Failed to move the config',
      noAvailableTargetProject: 'No target project available',
      deleteConfigMessage: 'Delete “{name}”? It goes to the trash, from where it can be restored.',
      associatedDocMissing: 'The linked document no longer exists',
      packageExported: 'Workspace package exported',
      packageImported: 'Workspace package imported',
      exportWorkspacePackageTitle: 'Export workspace package',
      exportWorkspacePackageMessage:
        'The workspace package is an unencrypted JSON file: every password, key, token and private key of its {itemCount} configs is written in plain text, readable by anyone who can read the file. Save it only somewhere safe and delete it when done. Export anyway?',
      exportWorkspacePackageConfirm: 'I understand, export in plain text',
      importWorkspacePackageMessage:
        'Importing a workspace package replaces the current dev workspace data. The package holds {projectCount} projects and {itemCount} configs. Continue?',
      exportFormats: {
        'connection-string': 'Connection string',
        'ssh-config': 'SSH config',
        'ssh-command': 'SSH command',
        env: '.env',
        'raw-env': 'Raw .env',
        certificate: 'Certificate',
        'private-key': 'Private key',
        json: 'JSON',
        'plain-text': 'Plain text',
        yaml: 'YAML',
        'docker-compose-env': 'Docker Compose environment',
        missingFields: 'Missing fields: {fields}',
        invalidFields: 'These fields have a form that cannot be exported safely: {fields}',
        envValueUnwritable: 'The value of {fields} holds a NUL character, which no environment variable can hold',
        envShellOnly: 'The value of {fields} mixes a single quote with $, `, \\, " or a carriage return, so it is written in the $\'…\' form of bash and zsh: a shell reads it back unchanged, dotenv-style readers read another value',
        noExportableFields: 'No exportable fields',
        sshKeyFileHint: 'The private key is kept in Zarel; save it as a file at this path',
        typeLine: 'Type: {type}',
        templateLine: 'Template: {name}',
      },
      configCard: {
        notifications: {
          copiedAs: 'Copied as {format}',
          copiedSecretAs:
            'Copied as {format} | Copied as {format}. It leaves the clipboard in 1 second | Copied as {format}. It leaves the clipboard in {n} seconds',
          copyFailed: 'Copy failed',
        },
      },
      exportDialog: {
        groupByConfig: 'Group by config',
        summary: 'Aggregated {configCount} configs into {envCount} environment variables',
        noExportable: 'The current project has no exportable environment variables',
      },
      oneTimeCode: {
        label: 'One-time code',
        secondsLeft: 'Refreshes in {seconds} s',
        copy: 'Copy code',
        invalid: 'Invalid one-time password secret',
      },
    },
  },
} as const satisfies Record<Language, unknown>;

/** The text under a dotted key (from the catalogue's top, e.g. "devWorkspace.saved") in the current language. */
export function workspaceText(key: string, params: Record<string, string | number> = {}, language: Language = readLanguage()): string {
  return catalogueText(workspaceMessages[language], key, params);
}
