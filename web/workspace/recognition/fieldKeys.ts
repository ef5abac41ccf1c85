// Which field a written key names: the alias table (table headers, key-value
// keys, JSON keys), the environment-style keys and the type-field keys.
import { isSensitiveFieldKey } from '../model/sensitiveFields';
import { OTP_FIELD_KEY } from '../otp/totp';
import { alphanumericKey, foldKey } from './textRules';

const FIELD_ALIASES: [field: string, aliases: string[]][] = [
  ['name', ['名称', '标题', '配置名称', '项目', '系统', '备注名', '项目名', '配置名', '实例名', '服务器名', '服务名', '别名', '站点名', '小程序名称']],
  [
    'url',
    ['地址', '网址', '链接', '外部地址', '外网地址', '外部链接', 'url', 'uri', 'site', 'website', '访问地址', '地址url', '公共地址', '服务器地址', '项目地址', '主页', '首页', '域名'],
  ],
  ['loginUrl', ['登录地址', '登录链接', '登录页', '登录页地址', '登录网址', '登录入口', 'loginurl', '登录地址url']],
  [
    'consoleUrl',
    ['控制台地址', '控制台链接', '后台地址', '后台链接', '内部地址', '内网地址', '内部链接', '面板地址', '管理地址', '管理中心', '管理后台', '管理面板', '面板入口'],
  ],
  ['host', ['主机', '主机地址', '服务器地址', 'host', 'hostname', 'ip', 'ip地址', '服务器ip', 'server', '服务器', '主机号', '主机ip']],
  ['port', ['端口', 'port', '端口号', 'port号']],
  ['database', ['数据库', '库名', 'db', 'database', 'dbname', '数据库名', '数据库实例', 'db名', '数据库名称', 'schema']],
  [
    'username',
    ['用户名', '账号', '账户', '面板用户', '登录用户', '账户名', '账号名', '登录账号', 'user', 'username', 'login', '用户', '管理员', 'admin用户', '登录名', '邮箱', 'email', '邮箱地址', '账号邮箱'],
  ],
  [
    'password',
    ['密码', '面板密码', '登录密码', '访问密码', 'pass', 'password', 'pwd', '口令', '登录口令', '访问口令', '密码secret', '凭证', '凭证密码', 'passwd', '密码p', '密码pwd'],
  ],
  ['provider', ['服务商', '平台', '提供方', 'provider', '供应商', '云厂商', '运营商', '厂商']],
  ['key', ['api key', 'key', '密钥', '访问密钥', 'accesskey', 'key密钥', 'api密钥', 'access key', '应用key', 'appid', 'appkey', '小程序id', '小程序appid', 'app id']],
  [
    'secret',
    ['secret', 'api secret', '令牌', 'token', '密匙', '访问令牌', 'secretkey', 'secret key', '应用secret', 'appsecret', 'app secret', '小程序secret', '小程序密钥'],
  ],
  ['endpoint', ['endpoint', '接口地址', 'api地址', 'baseurl', 'base_url', 'api base', 'api端点', '接口端点']],
  ['note', ['备注', '说明', '描述', '注释', '备忘', '注释说明']],
  ['systemName', ['所属系统', '系统名', '系统名称', '所属项目', '关联系统']],
  ['mfaNote', ['二次验证', 'mfa', 'otp', '验证码说明', '2fa', '两步验证', '双重验证', '动态口令']],
  ['content', ['内容', '模板', '配置内容', '配置', '正文', 'config']],
  ['privateKey', ['私钥', 'private key', 'ssh私钥', '密钥文件', 'key文件', 'identity file']],
  ['apiKey', ['apikey', 'api密钥', 'api密匙', 'api token', '应用密钥', '应用token']],
  ['defaultModel', ['model', 'defaultmodel', 'modelname', 'modelid', '模型', '默认模型']],
  ['fromEmail', ['fromaddress', 'fromemail', 'mailfrom', 'smtpfrom', 'sender', '发件人', '发件邮箱']],
];

interface Alias {
  folded: string;
  field: string;
}

const ALIASES: Alias[] = FIELD_ALIASES.flatMap(([field, aliases]) => aliases.map((alias) => ({ folded: foldKey(alias), field })));
const EXACT_ALIASES = new Map<string, string>();
for (const alias of ALIASES) if (!EXACT_ALIASES.has(alias.folded)) EXACT_ALIASES.set(alias.folded, alias.field);
/** Longest first; a stable sort keeps table order among equal lengths. */
const CONTAINED_ALIASES = ALIASES.filter((alias) => alias.folded.length >= 2).sort((a, b) => b.folded.length - a.folded.length);

const URL_FIELDS = new Set(['url', 'loginUrl', 'consoleUrl', 'endpoint']);
const IDENTIFIER_HALF_FIELDS = new Set(['key', 'apiKey']);

/** The words of a key: split at separators and where a lower-case letter meets a capital. */
function keyWords(key: string): string[] {
  return key
    .replace(/([a-z0-9])([A-Z])/g, '$1 $2')
    .toLowerCase()
    .split(/[^\p{L}\p{N}]+/u)
    .filter(Boolean);
}

/**
 * Whether the alias is in the key. A short Latin alias ("ip", "db", "key")
 * must be a word of the key or end it: "openai-prod" holds no "ip" and
 * "Caused by" no "db".
 */
function holdsAlias(key: string, folded: string, alias: string): boolean {
  if (!folded.includes(alias)) return false;
  if (alias.length > 3 || !/^[a-z0-9]+$/.test(alias)) return true;
  return folded.endsWith(alias) || keyWords(key).includes(alias);
}

/**
 * The field an alias contained in the key names. Three readings keep a
 * secret where it belongs: a key ending in "url" or "uri" names an address
 * (token_uri is no token); a key ending in "id" never names a private key
 * (private_key_id is not the key); and a key that says "secret" names the
 * secret even when it also says "key" (aws_secret_access_key).
 */
function containedAlias(key: string, folded: string): string | undefined {
  const names = folded.endsWith('url') || folded.endsWith('uri') ? 'address' : folded.endsWith('id') ? 'identifier' : 'any';
  for (const alias of CONTAINED_ALIASES) {
    if (!holdsAlias(key, folded, alias.folded)) continue;
    if (names === 'address' && !URL_FIELDS.has(alias.field)) continue;
    if (names === 'identifier' && alias.field === 'privateKey') continue;
    if (IDENTIFIER_HALF_FIELDS.has(alias.field) && folded.includes('secret')) return 'secret';
    return alias.field;
  }
  return undefined;
}

/** The field a table header, key-value key or JSON key names through the aliases. */
export function resolveAlias(key: string): string | undefined {
  const folded = foldKey(key);
  if (!folded) return undefined;
  return EXACT_ALIASES.get(folded) ?? containedAlias(key, folded);
}

const ENV_KEYS: [key: string, field: string][] = [
  ['db_host', 'host'],
  ['db_port', 'port'],
  ['db_name', 'database'],
  ['db_database', 'database'],
  ['db_user', 'username'],
  ['db_username', 'username'],
  ['db_password', 'password'],
  ['db_pass', 'password'],
  ['db_passwd', 'password'],
  ['database_host', 'host'],
  ['database_port', 'port'],
  ['database_name', 'database'],
  ['database_user', 'username'],
  ['database_username', 'username'],
  ['database_password', 'password'],
  ['database_url', 'url'],
  ['mysql_host', 'host'],
  ['mysql_port', 'port'],
  ['mysql_database', 'database'],
  ['mysql_db', 'database'],
  ['mysql_user', 'username'],
  ['mysql_password', 'password'],
  ['mysql_url', 'url'],
  ['pg_host', 'host'],
  ['pg_port', 'port'],
  ['pg_database', 'database'],
  ['pg_user', 'username'],
  ['pg_password', 'password'],
  ['pg_url', 'url'],
  ['postgres_url', 'url'],
  ['postgresql_url', 'url'],
  ['mongo_host', 'host'],
  ['mongo_port', 'port'],
  ['mongo_db', 'database'],
  ['mongo_database', 'database'],
  ['mongo_user', 'username'],
  ['mongo_password', 'password'],
  ['mongo_url', 'url'],
  ['mongodb_uri', 'url'],
  ['redis_host', 'host'],
  ['redis_port', 'port'],
  ['redis_password', 'password'],
  ['redis_url', 'url'],
  ['redis_db', 'database'],
  ['server_host', 'host'],
  ['server_port', 'port'],
  ['server_name', 'name'],
  ['app_host', 'host'],
  ['app_port', 'port'],
  ['app_name', 'name'],
  ['app_url', 'url'],
  ['site_url', 'url'],
  ['site_name', 'name'],
  ['base_url', 'url'],
  ['api_url', 'url'],
  ['api_endpoint', 'endpoint'],
  ['api_base_url', 'endpoint'],
  ['admin_url', 'consoleUrl'],
  ['admin_user', 'username'],
  ['admin_password', 'password'],
  ['admin_email', 'username'],
  ['ssh_host', 'host'],
  ['ssh_port', 'port'],
  ['ssh_user', 'username'],
  ['ssh_username', 'username'],
  ['ssh_password', 'password'],
  ['host', 'host'],
  ['hostname', 'host'],
  ['port', 'port'],
  ['username', 'username'],
  ['user', 'username'],
  ['login', 'username'],
  ['password', 'password'],
  ['passwd', 'password'],
  ['pwd', 'password'],
  ['pass', 'password'],
  ['secret_key', 'secret'],
  ['secret_key_base', 'secret'],
  ['access_key', 'key'],
  ['access_secret', 'secret'],
  ['token', 'secret'],
  ['auth_token', 'secret'],
  ['bearer_token', 'secret'],
  ['private_key', 'privateKey'],
  ['ssh_private_key', 'privateKey'],
  ['identity_file', 'privateKey'],
  ['note', 'note'],
  ['remark', 'note'],
  ['description', 'note'],
  ['name', 'name'],
  ['title', 'name'],
  ['provider', 'provider'],
  ['service', 'provider'],
  ['platform', 'provider'],
  ['api_key', 'apiKey'],
  ['apikey', 'apiKey'],
  ['app_id', 'key'],
  ['appid', 'key'],
  ['app_key', 'key'],
  ['appkey', 'key'],
  ['app_secret', 'secret'],
  ['appsecret', 'secret'],
];

const ENV_ENTRIES = ENV_KEYS.map(([key, field]) => ({ folded: foldKey(key), bare: alphanumericKey(key), field }));

/** The field an environment-style key (DB_HOST, PGUSER, …) names. */
export function resolveEnvKey(key: string): string | undefined {
  const folded = foldKey(key);
  const bare = alphanumericKey(key);
  return ENV_ENTRIES.find((entry) => entry.folded === folded || entry.bare === bare)?.field;
}

const TYPE_FIELD_KEYS: Record<string, string> = {
  dbtype: 'dbType',
  servertype: 'serverType',
  paneltype: 'panelType',
  accounttype: 'accountType',
  websitetype: 'websiteType',
  accesstype: 'accessType',
  platformtype: 'platformType',
  authtype: 'authType',
  auth: 'authType',
};

export function resolveTypeFieldKey(key: string): string | undefined {
  return TYPE_FIELD_KEYS[foldKey(key)];
}

export const TYPE_FIELDS = new Set(Object.values(TYPE_FIELD_KEYS));

/** Fields whose values are secrets: never trimmed, never shown in a warning. */
export const SECRET_FIELDS = new Set(['password', 'secret', 'key', 'apiKey', 'privateKey', OTP_FIELD_KEY]);

/** The secret values among recognised fields: secret fields, numbered ones ("password2") and metadata under secret-sounding keys. */
export function secretValues(fields: Record<string, unknown>): string[] {
  const values: string[] = [];
  for (const [key, value] of Object.entries(fields)) {
    if (key === 'metadata' && typeof value === 'object' && value !== null) {
      for (const [metaKey, metaValue] of Object.entries(value)) if (isSensitiveFieldKey(metaKey) && typeof metaValue === 'string') values.push(metaValue);
    } else if ((SECRET_FIELDS.has(key.replace(/\d+$/, '')) || isSensitiveFieldKey(key)) && typeof value === 'string') {
      values.push(value);
    }
  }
  return values.filter((value) => value.trim() !== '');
}

/** The text with every secret value blanked out: random characters of a token must never decide a type or template. */
export function withoutSecrets(text: string, fields: Record<string, unknown>): string {
  return secretValues(fields)
    .sort((a, b) => b.length - a.length)
    .reduce((rest, secret) => rest.split(secret).join(' '), text);
}

const DB_TYPE_BY_KEY_PREFIX: [prefix: string, dbType: string][] = [
  ['postgresql', 'postgresql'],
  ['postgres', 'postgresql'],
  ['pg', 'postgresql'],
  ['mysql', 'mysql'],
  ['mariadb', 'mysql'],
  ['mongodb', 'mongodb'],
  ['mongo', 'mongodb'],
  ['mssql', 'sqlserver'],
  ['sqlserver', 'sqlserver'],
  ['oracle', 'oracle'],
  ['redis', 'other'],
  ['valkey', 'other'],
  ['memcached', 'other'],
  ['rabbitmq', 'other'],
  ['amqp', 'other'],
  ['kafka', 'other'],
  ['rocketmq', 'other'],
  ['mqtt', 'other'],
];
const CONNECTION_FIELDS = new Set(['host', 'port', 'database', 'username', 'password', 'url']);

/**
 * The database type a connection key's prefix names (PGHOST and
 * POSTGRES_PASSWORD are PostgreSQL, MYSQL_HOST is MySQL), for keys that name
 * a connection field.
 */
export function dbTypeOfKey(key: string, field: string): string | undefined {
  if (!CONNECTION_FIELDS.has(field)) return undefined;
  const bare = alphanumericKey(key);
  return DB_TYPE_BY_KEY_PREFIX.find(([prefix]) => bare.startsWith(prefix) && bare.length > prefix.length)?.[1];
}
