// The built-in catalogue: five categories and twenty-three templates, with
// their texts in both languages. `templateCatalogue` turns these into the
// records of the current language.
import type { FieldValue } from '../model/types';
import { OTP_FIELD_KEY } from '../otp/totp';
import type { Bilingual } from './bilingual';
import type { CategoryId, FieldCondition, FieldType, TemplateCapability } from './templateTypes';

export interface CategorySpec {
  id: CategoryId;
  order: number;
  name: Bilingual;
  description: Bilingual;
}

export interface FieldSpec {
  key: string;
  label: Bilingual;
  type: FieldType;
  required?: boolean;
  secret?: boolean;
  options?: { label: Bilingual; value: string }[];
  placeholder?: Bilingual;
  visibleWhen?: FieldCondition;
}

export interface TemplateSpec {
  id: string;
  categoryId: CategoryId;
  formType: string;
  name: Bilingual;
  description: Bilingual;
  keywords: string[];
  tags: Bilingual[];
  icon: string;
  order: number;
  capabilities?: TemplateCapability[];
  exportProfile: string;
  /** Stored explicitly for some templates; the template id otherwise. */
  fileSlug?: string;
  sampleRow: Record<string, Bilingual>;
  defaultValues?: Record<string, FieldValue>;
  /** The fields between `name` and `note`. */
  fields: FieldSpec[];
}

export const CATEGORIES: CategorySpec[] = [
  { id: 'project-entry', order: 10, name: ['项目入口', 'Project entry'], description: ['网址、后台、域名与证书', 'URLs, admin, domains, and certificates'] },
  { id: 'credentials', order: 20, name: ['身份凭证', 'Credentials'], description: ['账号、访问密钥与身份认证', 'Accounts, access keys, and authentication'] },
  { id: 'infrastructure', order: 30, name: ['基础设施', 'Infrastructure'], description: ['服务器、数据库、存储与网络', 'Servers, databases, storage, and network'] },
  { id: 'external-services', order: 40, name: ['外部服务', 'External services'], description: ['AI、支付、消息与第三方能力', 'AI, payment, messaging, and third-party capabilities'] },
  { id: 'delivery', order: 50, name: ['开发交付', 'Delivery'], description: ['代码、构建、发布与环境配置', 'Code, build, release, and environment config'] },
];

export const NAME_FIELD: FieldSpec = { key: 'name', label: ['配置名称', 'Config name'], type: 'text', required: true };
export const NOTE_FIELD: FieldSpec = { key: 'note', label: ['备注', 'Notes'], type: 'textarea' };

const OTHER: Bilingual = ['其他', 'Other'];
const TLS_OPTIONS = [
  { value: 'false', label: ['关闭', 'Off'] as Bilingual },
  { value: 'true', label: ['开启', 'On'] as Bilingual },
];
const SSH_LIKE: FieldCondition = { field: 'serverType', in: ['ssh', 'other'] };
/** Object-storage providers whose own fields replace the generic key pair. */
const STORAGE_PROVIDERS_WITH_FIELDS = ['aliyun', 'tencent', 'aws', 'gcp', 'azure', 'cloudflare'];

const text = (key: string, label: Bilingual, extra: Partial<FieldSpec> = {}): FieldSpec => ({ key, label, type: 'text', ...extra });
const url = (key: string, label: Bilingual, extra: Partial<FieldSpec> = {}): FieldSpec => ({ key, label, type: 'url', ...extra });
const port = (extra: Partial<FieldSpec> = {}): FieldSpec => ({ key: 'port', label: ['端口', 'Port'], type: 'number', ...extra });
const secretPassword = (key: string, label: Bilingual, extra: Partial<FieldSpec> = {}): FieldSpec => ({
  key,
  label,
  type: 'password',
  secret: true,
  ...extra,
});
const secretText = (key: string, label: Bilingual): FieldSpec => ({ key, label, type: 'textarea', secret: true });
const select = (key: string, label: Bilingual, options: [string, Bilingual][], extra: Partial<FieldSpec> = {}): FieldSpec => ({
  key,
  label,
  type: 'select',
  options: options.map(([value, optionLabel]) => ({ value, label: optionLabel })),
  ...extra,
});
const username = (extra: Partial<FieldSpec> = {}) => text('username', ['用户名', 'Username'], extra);
const password = (extra: Partial<FieldSpec> = {}) => secretPassword('password', ['密码', 'Password'], extra);
const provider = (label: Bilingual = ['服务商', 'Provider']) => text('provider', label, { required: true });
const consoleUrl = (label: Bilingual = ['控制台地址', 'Console URL']) => url('consoleUrl', label);

/** The generic fields of a platform template: provider, console, account and credential. */
function platformFields(providerLabel: Bilingual, consoleLabel: Bilingual, userLabel: Bilingual, credentialLabel: Bilingual): FieldSpec[] {
  return [
    provider(providerLabel),
    consoleUrl(consoleLabel),
    text('username', userLabel),
    secretPassword('credential', credentialLabel),
  ];
}

export const TEMPLATE_SPECS: TemplateSpec[] = [
  {
    id: 'project-website',
    categoryId: 'project-entry',
    formType: 'website',
    name: ['项目网址', 'Project website'],
    description: ['生产站、测试站、API 文档和状态页。', 'Production sites, staging sites, API docs, and status pages.'],
    keywords: ['website', 'url', 'api', 'docs', 'status page', '网址', '文档', '状态页'],
    tags: ['Production', 'Staging', 'API'],
    icon: 'globe',
    order: 10,
    capabilities: ['test-url'],
    exportProfile: 'website',
    fileSlug: 'project-website',
    sampleRow: { name: ['示例官网', 'Example site'], environment: 'production', url: 'https://www.example.com', tags: 'Production' },
    defaultValues: { websiteType: 'production' },
    fields: [url('url', ['网址', 'URL'], { required: true })],
  },
  {
    id: 'admin-panel',
    categoryId: 'project-entry',
    formType: 'panel',
    name: ['管理面板', 'Admin panel'],
    description: ['业务后台、服务器面板和运维入口。', 'Business dashboards, server panels, and ops entry points.'],
    keywords: ['admin', 'bt', '1panel', 'aapanel', 'cpanel', '后台', '面板'],
    tags: ['Admin panel', 'BT', '1Panel'],
    icon: 'layout-dashboard',
    order: 20,
    capabilities: ['test-url'],
    exportProfile: 'panel',
    fileSlug: 'admin-panel',
    sampleRow: { name: ['示例后台', 'Example admin'], url: 'https://admin.example.com', username: 'admin', password: '********' },
    fields: [url('url', ['后台地址', 'Admin URL'], { required: true }), username(), password()],
  },
  {
    id: 'domain-dns',
    categoryId: 'project-entry',
    formType: 'website',
    name: ['域名 / DNS', 'Domain / DNS'],
    description: ['域名注册、DNS 托管和解析入口。', 'Domain registration, DNS hosting, and resolution entry points.'],
    keywords: ['domain', 'dns', 'resolution', 'nameserver', 'cloudflare', '域名', '解析'],
    tags: ['Domain', 'DNS', ['解析', 'Resolution']],
    icon: 'network',
    order: 30,
    capabilities: ['test-url'],
    exportProfile: 'website',
    sampleRow: { name: ['示例域名', 'Example domain'], domain: 'example.com', registrar: ['示例注册商', 'Example registrar'], nameservers: 'ns1.example.com' },
    defaultValues: { websiteType: 'custom' },
    fields: [
      text('domain', ['域名', 'Domain'], { required: true }),
      text('registrar', ['注册商', 'Registrar']),
      text('dnsProvider', ['DNS 服务商', 'DNS provider']),
      { key: 'nameservers', label: 'Nameservers', type: 'textarea' },
      url('consoleUrl', ['管理地址', 'Admin URL']),
    ],
  },
  {
    id: 'tls-certificate',
    categoryId: 'project-entry',
    formType: 'devaccess',
    name: ['SSL / TLS 证书', 'SSL / TLS certificate'],
    description: ['证书、私钥、签发方和过期信息。', 'Certificates, private keys, issuers, and expiration info.'],
    keywords: ['ssl', 'tls', 'https', 'certificate', 'private key', '证书', '私钥'],
    tags: ['HTTPS', ['证书', 'Certificate'], ['私钥', 'Private key']],
    icon: 'shield-check',
    order: 40,
    exportProfile: 'tls-certificate',
    sampleRow: { name: ['示例证书', 'Example certificate'], expiresAt: '2030-01-01' },
    defaultValues: { accessType: 'custom' },
    fields: [secretText('content', ['证书内容', 'Certificate content']), secretText('secret', ['私钥', 'Private key'])],
  },
  {
    id: 'login-account',
    categoryId: 'credentials',
    formType: 'account',
    name: ['登录账号', 'Login account'],
    description: ['管理员、测试、客户和平台登录账号。', 'Admin, test, customer, and platform login accounts.'],
    keywords: ['account', 'password', 'login', 'admin', 'user', '账号', '登录'],
    tags: [['管理员', 'Admin'], ['测试账号', 'Test account'], ['客户账号', 'Customer account']],
    icon: 'user',
    order: 10,
    exportProfile: 'account',
    fileSlug: 'login-account',
    sampleRow: { name: ['示例账号', 'Example account'], username: 'user@example.com', password: '********', loginUrl: 'https://example.com/login' },
    fields: [
      username({ required: true }),
      password({ required: true }),
      url('loginUrl', ['登录地址', 'Login URL']),
      // The account's authenticator secret: the card shows its current one-time code.
      secretPassword(OTP_FIELD_KEY, ['一次性密码密钥 / otpauth 链接', 'One-time password secret / otpauth URI']),
    ],
  },
  {
    id: 'access-credential',
    categoryId: 'credentials',
    formType: 'apikey',
    name: ['访问凭证', 'Access credential'],
    description: ['API Key、AccessKey、Token 和应用密钥。', 'API keys, access keys, tokens, and app secrets.'],
    keywords: ['api key', 'apikey', 'accesskey', 'ak', 'sk', 'token', 'secret', '凭证', '密钥'],
    tags: ['API key', 'Access key', 'Token'],
    icon: 'key-round',
    order: 20,
    exportProfile: 'access-credential',
    fileSlug: 'access-credential',
    sampleRow: { name: ['示例 API Key', 'Example API key'], credentialMode: 'api-key', provider: 'Example', key: 'sk-********' },
    defaultValues: { credentialMode: 'api-key' },
    fields: [
      select(
        'credentialMode',
        ['凭证模式', 'Credential mode'],
        [
          ['api-key', 'API Key'],
          ['access-key', ['AccessKey 对', 'AccessKey Pair']],
          ['token', 'Token'],
          ['custom', ['自定义凭证', 'Custom credential']],
        ],
        { required: true },
      ),
      provider(),
      secretPassword('key', 'Key / ID / Token', { required: true }),
      secretPassword('secret', 'Secret', { visibleWhen: { field: 'credentialMode', equals: 'access-key' } }),
      url('endpoint', ['接口地址', 'Endpoint']),
    ],
  },
  {
    id: 'oauth-application',
    categoryId: 'credentials',
    formType: 'apikey',
    name: ['OAuth / SSO 应用', 'OAuth / SSO app'],
    description: ['第三方登录、OAuth 客户端和 SSO 集成。', 'Third-party login, OAuth clients, and SSO integration.'],
    keywords: ['oauth', 'sso', 'client id', 'client secret', 'login', '登录'],
    tags: ['OAuth', 'SSO', 'Client ID'],
    icon: 'log-in',
    order: 30,
    exportProfile: 'oauth-application',
    sampleRow: { name: ['示例 OAuth 应用', 'Example OAuth app'], clientId: 'example-client-id', consoleUrl: 'https://console.example.com' },
    fields: [
      text('clientId', 'Client ID', { required: true }),
      secretPassword('clientSecret', 'Client Secret'),
      consoleUrl(),
    ],
  },
  {
    id: 'database',
    categoryId: 'infrastructure',
    formType: 'database',
    name: ['数据库', 'Database'],
    description: ['MySQL、PostgreSQL、MongoDB 等连接信息。', 'MySQL, PostgreSQL, MongoDB, and similar connection info.'],
    keywords: ['mysql', 'postgresql', 'mongodb', 'sqlserver', 'oracle', 'database', '数据库'],
    tags: ['MySQL', 'PostgreSQL', 'MongoDB'],
    icon: 'database',
    order: 10,
    exportProfile: 'database',
    fileSlug: 'database',
    sampleRow: { name: ['示例数据库', 'Example database'], dbType: 'mysql', host: 'db.example.com', port: '3306', database: 'app', username: 'app_user', password: '********' },
    defaultValues: { dbType: 'mysql', port: 3306 },
    fields: [
      select(
        'dbType',
        ['数据库类型', 'Database type'],
        [
          ['mysql', 'MySQL'],
          ['postgresql', 'PostgreSQL'],
          ['mongodb', 'MongoDB'],
          ['sqlite', 'SQLite'],
          ['oracle', 'Oracle'],
          ['sqlserver', 'SQL Server'],
          ['other', OTHER],
        ],
        { required: true },
      ),
      text('host', ['主机', 'Host'], { required: true, visibleWhen: { field: 'dbType', notEquals: 'sqlite' } }),
      port({ visibleWhen: { field: 'dbType', notEquals: 'sqlite' } }),
      text('database', ['数据库名', 'Database'], { required: true, visibleWhen: { field: 'dbType', notEquals: 'sqlite' } }),
      text('filePath', ['数据库路径', 'Database file path'], { required: true, visibleWhen: { field: 'dbType', equals: 'sqlite' } }),
      username({ required: true, visibleWhen: { field: 'dbType', notEquals: 'sqlite' } }),
      password({ visibleWhen: { field: 'dbType', notEquals: 'sqlite' } }),
    ],
  },
  {
    id: 'server',
    categoryId: 'infrastructure',
    formType: 'server',
    name: ['服务器', 'Server'],
    description: ['云服务器、物理机和部署节点。', 'Cloud servers, bare metal hosts, and deployment nodes.'],
    keywords: ['server', 'host', 'vps', 'ecs', 'ssh', 'docker', 'kubernetes', 'k8s', 'container', 'cluster', '服务器', '容器', '集群'],
    tags: [['云服务器', 'Cloud server'], 'SSH', 'VPS'],
    icon: 'server',
    order: 20,
    exportProfile: 'server',
    fileSlug: 'server',
    sampleRow: { name: ['示例服务器', 'Example server'], serverType: 'ssh', host: '192.0.2.10', port: '22', username: 'deploy', authType: 'password', password: '********' },
    defaultValues: { serverType: 'ssh', authType: 'password', port: 22 },
    fields: [
      select(
        'serverType',
        ['服务器类型', 'Server type'],
        [
          ['ssh', 'SSH'],
          ['docker', 'Docker'],
          ['kubernetes', 'Kubernetes'],
          ['other', OTHER],
        ],
        { required: true },
      ),
      text('host', ['主机', 'Host'], { required: true }),
      port(),
      username({ required: true, visibleWhen: SSH_LIKE }),
      select(
        'authType',
        ['认证方式', 'Auth type'],
        [
          ['password', ['密码', 'Password']],
          ['key', ['私钥', 'Private key']],
        ],
        { required: true, visibleWhen: SSH_LIKE },
      ),
      password({ visibleWhen: { field: 'authType', equals: 'password', and: [SSH_LIKE] } }),
      { ...secretText('privateKey', ['私钥', 'Private key']), visibleWhen: { field: 'authType', equals: 'key', and: [SSH_LIKE] } },
    ],
  },
  {
    id: 'cache-service',
    categoryId: 'infrastructure',
    formType: 'database',
    name: ['缓存 / Redis', 'Cache / Redis'],
    description: ['Redis、Memcached 以及其他缓存连接。', 'Redis, Memcached, and other cache connections.'],
    keywords: ['redis', 'memcached', 'cache', '缓存'],
    tags: ['Redis', 'Memcached'],
    icon: 'zap',
    order: 30,
    exportProfile: 'database',
    sampleRow: { name: ['示例缓存', 'Example cache'], cacheType: 'redis', host: 'cache.example.com', port: '6379', databaseIndex: '0' },
    defaultValues: { dbType: 'other', cacheType: 'redis', port: 6379, tlsEnabled: 'false' },
    fields: [
      select(
        'cacheType',
        ['缓存类型', 'Cache type'],
        [
          ['redis', 'Redis'],
          ['memcached', 'Memcached'],
          ['other', OTHER],
        ],
        { required: true },
      ),
      text('host', ['主机', 'Host'], { required: true }),
      port(),
      { key: 'databaseIndex', label: ['数据库索引', 'Database index'], type: 'number', visibleWhen: { field: 'cacheType', equals: 'redis' } },
      username({ visibleWhen: { field: 'cacheType', notEquals: 'memcached' } }),
      password(),
      select('tlsEnabled', 'TLS', TLS_OPTIONS.map((option) => [option.value, option.label])),
    ],
  },
  {
    id: 'object-storage',
    categoryId: 'infrastructure',
    formType: 'platform',
    name: ['对象存储', 'Object storage'],
    description: ['S3、OSS、COS、R2 以及兼容存储。', 'S3, OSS, COS, R2, and compatible storage.'],
    keywords: ['s3', 'oss', 'cos', 'r2', 'bucket', 'object storage', '对象存储'],
    tags: ['S3', 'OSS', 'R2'],
    icon: 'hard-drive',
    order: 40,
    capabilities: ['test-s3'],
    exportProfile: 'object-storage',
    fileSlug: 'object-storage',
    sampleRow: { name: ['示例存储桶', 'Example bucket'], provider: 'minio', endpoint: 'https://s3.example.com', region: 'us-east-1', bucket: 'example-bucket' },
    defaultValues: { platformType: 'cloud' },
    fields: [
      provider(),
      url('endpoint', ['接口地址', 'Endpoint'], { required: true }),
      text('region', ['区域', 'Region'], { required: true }),
      text('bucket', ['存储桶', 'Bucket'], { required: true }),
      secretPassword('accessKeyId', 'AccessKey ID', { visibleWhen: { field: 'provider', notIn: STORAGE_PROVIDERS_WITH_FIELDS } }),
      secretPassword('accessKeySecret', 'AccessKey Secret', { visibleWhen: { field: 'provider', notIn: STORAGE_PROVIDERS_WITH_FIELDS } }),
      consoleUrl(),
    ],
  },
  {
    id: 'message-broker',
    categoryId: 'infrastructure',
    formType: 'database',
    name: ['消息队列 / MQTT', 'Message queue / MQTT'],
    description: ['RabbitMQ、Kafka、RocketMQ 和 MQTT 代理。', 'RabbitMQ, Kafka, RocketMQ, and MQTT brokers.'],
    keywords: ['rabbitmq', 'kafka', 'rocketmq', 'mqtt', 'message queue', '消息队列'],
    tags: ['RabbitMQ', 'Kafka', 'MQTT'],
    icon: 'radio',
    order: 60,
    exportProfile: 'database',
    sampleRow: { name: ['示例消息队列', 'Example broker'], brokerType: 'mqtt', host: 'mq.example.com', port: '1883' },
    defaultValues: { dbType: 'other', brokerType: 'mqtt', port: 1883, tlsEnabled: 'false' },
    fields: [
      select(
        'brokerType',
        ['服务类型', 'Broker type'],
        [
          ['mqtt', 'MQTT'],
          ['rabbitmq', 'RabbitMQ'],
          ['kafka', 'Kafka'],
          ['rocketmq', 'RocketMQ'],
          ['other', OTHER],
        ],
        { required: true },
      ),
      text('host', ['服务地址', 'Service URL'], { required: true }),
      port(),
      username(),
      password(),
      select('tlsEnabled', 'TLS', TLS_OPTIONS.map((option) => [option.value, option.label])),
    ],
  },
  {
    id: 'ai-provider',
    categoryId: 'external-services',
    formType: 'aiprovider',
    name: ['AI 服务', 'AI service'],
    description: ['OpenAI、Anthropic、Gemini 及兼容 API。', 'OpenAI, Anthropic, Gemini, and compatible APIs.'],
    keywords: ['openai', 'anthropic', 'gemini', 'llm', 'ai', 'model', 'AI'],
    tags: ['OpenAI', 'Anthropic', 'Gemini'],
    icon: 'sparkles',
    order: 10,
    exportProfile: 'ai-provider',
    fileSlug: 'ai-provider',
    sampleRow: { name: ['示例 AI 服务', 'Example AI service'], provider: 'openai', apiKey: 'sk-********', endpoint: 'https://api.example.com/v1', defaultModel: 'example-model' },
    fields: [
      provider(),
      secretPassword('apiKey', ['API Key', 'API key'], { required: true }),
      url('endpoint', ['接口地址', 'Endpoint']),
      text('defaultModel', ['默认模型', 'Default model']),
    ],
  },
  {
    id: 'payment',
    categoryId: 'external-services',
    formType: 'platform',
    name: ['支付平台', 'Payment platform'],
    description: ['微信支付、支付宝、Stripe 和 PayPal。', 'WeChat Pay, Alipay, Stripe, and PayPal.'],
    keywords: ['payment', 'wechat pay', 'alipay', 'stripe', 'paypal', '支付'],
    tags: [['微信支付', 'WeChat Pay'], ['支付宝', 'Alipay'], 'Stripe'],
    icon: 'credit-card',
    order: 20,
    exportProfile: 'platform',
    sampleRow: { name: ['示例支付', 'Example payment'], provider: 'stripe', consoleUrl: 'https://dashboard.example.com' },
    defaultValues: { platformType: 'payment' },
    fields: platformFields(['服务商', 'Provider'], ['控制台地址', 'Console URL'], ['商户号 / App ID', 'Merchant ID / App ID'], ['商户密钥 / Secret', 'Merchant secret / Secret']),
  },
  {
    id: 'messaging',
    categoryId: 'external-services',
    formType: 'platform',
    name: ['短信 / 邮件', 'SMS / email'],
    description: ['短信、事务邮件和通知服务。', 'SMS, transactional email, and notification services.'],
    keywords: ['sms', 'email', 'notification', 'smtp', 'sendgrid', '短信', '邮件'],
    tags: [['短信', 'SMS'], ['邮件', 'Email'], 'SMTP'],
    icon: 'mail',
    order: 30,
    exportProfile: 'platform',
    sampleRow: { name: ['示例邮件服务', 'Example mail service'], provider: 'smtp', username: 'noreply@example.com' },
    defaultValues: { platformType: 'messaging' },
    fields: platformFields(['服务商', 'Provider'], ['控制台地址', 'Console URL'], ['账号 / 发件人', 'Account / sender'], 'API key / SMTP password'),
  },
  {
    id: 'social-platform',
    categoryId: 'external-services',
    formType: 'platform',
    name: ['社交 / 小程序', 'Social / mini program'],
    description: ['微信、企业微信、钉钉、飞书和小程序。', 'WeChat, WeCom, DingTalk, Feishu, and mini programs.'],
    keywords: ['wechat', 'mini program', 'wecom', 'dingtalk', 'feishu', '小程序'],
    tags: [['微信', 'WeChat'], ['小程序', 'Mini program'], ['飞书', 'Feishu']],
    icon: 'message-circle',
    order: 40,
    exportProfile: 'platform',
    sampleRow: { name: ['示例小程序', 'Example mini program'], provider: 'wechat-miniprogram', username: 'wx0000000000000000' },
    defaultValues: { platformType: 'social' },
    fields: platformFields(['平台', 'Platform'], ['管理地址', 'Admin URL'], 'App ID / Corp ID', 'App secret'),
  },
  {
    id: 'observability',
    categoryId: 'external-services',
    formType: 'platform',
    name: ['监控 / 分析', 'Monitoring / analytics'],
    description: ['错误监控、日志、性能和产品分析。', 'Error monitoring, logs, performance, and product analytics.'],
    keywords: ['monitoring', 'logs', 'sentry', 'analytics', 'grafana', '监控', '分析'],
    tags: ['Sentry', ['日志', 'Logs'], ['分析', 'Analytics']],
    icon: 'activity',
    order: 50,
    exportProfile: 'platform',
    sampleRow: { name: ['示例监控', 'Example monitoring'], provider: 'sentry', consoleUrl: 'https://monitoring.example.com' },
    defaultValues: { platformType: 'monitoring' },
    fields: platformFields(['服务商', 'Provider'], ['控制台地址', 'Console URL'], ['组织 / 项目', 'Organization / project'], 'DSN / token'),
  },
  {
    id: 'webhook',
    categoryId: 'external-services',
    formType: 'apikey',
    name: ['Webhook / 回调', 'Webhook / callback'],
    description: ['回调地址、签名密钥、事件和验证信息。', 'Callback URLs, signing secrets, events, and verification info.'],
    keywords: ['webhook', 'callback', 'signature', 'events', '回调'],
    tags: ['Webhook', ['回调', 'Callback'], ['签名', 'Signature']],
    icon: 'webhook',
    order: 60,
    capabilities: ['test-url'],
    exportProfile: 'webhook',
    fileSlug: 'webhook',
    sampleRow: { name: ['示例回调', 'Example webhook'], endpoint: 'https://example.com/webhook', secret: '********' },
    fields: [url('endpoint', ['回调地址', 'Callback URL'], { required: true }), secretPassword('secret', ['签名密钥', 'Signing secret'])],
  },
  {
    id: 'git-repository',
    categoryId: 'delivery',
    formType: 'devaccess',
    name: ['Git 仓库', 'Git repository'],
    description: ['GitHub、GitLab、Gitea 和代码仓库。', 'GitHub, GitLab, Gitea, and code repositories.'],
    keywords: ['git', 'github', 'gitlab', 'gitea', 'repository', '仓库'],
    tags: ['GitHub', 'GitLab', 'Gitea'],
    icon: 'git-branch',
    order: 10,
    exportProfile: 'devaccess',
    sampleRow: { name: ['示例仓库', 'Example repository'], provider: 'gitea', url: 'https://git.example.com/team/app.git', username: 'deploy' },
    defaultValues: { accessType: 'git' },
    fields: [
      provider(['代码平台', 'Code platform']),
      url('url', ['仓库地址', 'Repository URL'], { required: true }),
      username(),
      secretPassword('secret', ['部署令牌 / PAT', 'Deploy token / PAT']),
    ],
  },
  {
    id: 'cicd',
    categoryId: 'delivery',
    formType: 'devaccess',
    name: 'CI / CD',
    description: ['构建流水线、部署令牌和发布入口。', 'Build pipelines, deployment tokens, and release entry points.'],
    keywords: ['ci', 'cd', 'pipeline', 'jenkins', 'actions', 'deploy', '流水线'],
    tags: [['流水线', 'Pipeline'], 'Jenkins', 'Actions'],
    icon: 'workflow',
    order: 20,
    exportProfile: 'devaccess',
    sampleRow: { name: ['示例流水线', 'Example pipeline'], provider: 'jenkins', url: 'https://ci.example.com/job/app' },
    defaultValues: { accessType: 'cicd' },
    fields: [
      provider(['流水线平台', 'Pipeline platform']),
      url('url', ['流水线地址', 'Pipeline URL']),
      text('username', ['部署账号', 'Deploy account']),
      secretPassword('secret', ['部署令牌', 'Deploy token']),
      secretText('content', ['部署参数', 'Deploy params']),
    ],
  },
  {
    id: 'registry',
    categoryId: 'delivery',
    formType: 'devaccess',
    name: ['镜像 / 包仓库', 'Image / package registry'],
    description: ['Docker、npm、Composer 和 Maven 仓库。', 'Docker, npm, Composer, and Maven registries.'],
    keywords: ['registry', 'docker hub', 'npm', 'composer', 'maven', 'image registry', '仓库'],
    tags: ['Docker', 'npm', 'Maven'],
    icon: 'package',
    order: 30,
    exportProfile: 'devaccess',
    sampleRow: { name: ['示例镜像仓库', 'Example registry'], provider: 'docker', url: 'https://registry.example.com', username: 'ci' },
    defaultValues: { accessType: 'registry' },
    fields: [
      provider(['仓库类型', 'Registry type']),
      url('url', ['仓库地址', 'Registry URL'], { required: true }),
      username(),
      secretPassword('secret', ['密码 / 令牌', 'Password / token']),
    ],
  },
  {
    id: 'environment-config',
    categoryId: 'delivery',
    formType: 'devaccess',
    name: ['环境变量 / 配置文件', 'Environment variables / config files'],
    description: ['.env、应用配置和部署参数模板。', '.env, app config, and deployment parameter templates.'],
    keywords: ['env', '.env', 'environment variables', 'config file', 'yaml', 'json', '配置文件'],
    tags: ['.env', 'YAML', 'JSON'],
    icon: 'file-cog',
    order: 40,
    exportProfile: 'env-file',
    sampleRow: { name: ['示例环境变量', 'Example environment'], content: 'APP_ENV=production' },
    defaultValues: { accessType: 'env' },
    fields: [secretText('content', ['配置内容', 'Config content'])],
  },
  {
    id: 'ssh-config',
    categoryId: 'delivery',
    formType: 'devaccess',
    name: ['SSH 配置', 'SSH config'],
    description: ['SSH 主机别名、跳板机和客户端配置。', 'SSH host aliases, jump hosts, and client config.'],
    keywords: ['ssh config', 'host alias', 'proxyjump', 'jump host', '别名'],
    tags: ['SSH Config', 'ProxyJump'],
    icon: 'terminal',
    order: 50,
    exportProfile: 'ssh-config',
    sampleRow: { name: ['示例 SSH 配置', 'Example SSH config'], content: 'Host example\n  HostName 192.0.2.10\n  User deploy' },
    defaultValues: { accessType: 'sshconfig' },
    fields: [secretText('content', ['SSH 配置', 'SSH config'])],
  },
];

/** Each module's label in the console and its default template. */
export const MODULE_SPECS: { type: string; label: Bilingual; defaultTemplateId: string }[] = [
  { type: 'website', label: ['项目网址', 'Project URLs'], defaultTemplateId: 'project-website' },
  { type: 'panel', label: ['面板后台', 'Panel backend'], defaultTemplateId: 'admin-panel' },
  { type: 'account', label: ['账号密码', 'Accounts'], defaultTemplateId: 'login-account' },
  { type: 'database', label: ['数据库', 'Database'], defaultTemplateId: 'database' },
  { type: 'server', label: ['服务器', 'Server'], defaultTemplateId: 'server' },
  { type: 'apikey', label: 'API Keys', defaultTemplateId: 'access-credential' },
  { type: 'aiprovider', label: ['AI 配置', 'AI settings'], defaultTemplateId: 'ai-provider' },
  { type: 'platform', label: ['第三方平台', 'Third-party platform'], defaultTemplateId: 'payment' },
  { type: 'devaccess', label: ['开发接入', 'Dev access'], defaultTemplateId: 'git-repository' },
];
