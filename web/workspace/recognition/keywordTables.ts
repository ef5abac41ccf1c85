// Keyword tables: words in a text that name a database, an access type, a
// panel, a website or account kind, a server kind or an AI provider; and the
// normalisation of values given for the type fields.
import { pick } from '../templates/bilingual';
import { PROVIDER_GROUPS } from '../templates/providerCatalogue';
import { foldKey } from './textRules';

// Short words match as words only: "bt" is no panel in "subtitle", "pre" no stage in "express".
type KeywordTable = [pattern: RegExp, value: string][];

/** Substrings of a lower-cased text, tried in this order. */
const DATABASE_SCHEMES: [key: string, value: string][] = [
  ['mysql', 'mysql'],
  ['mariadb', 'mysql'],
  ['mysql2', 'mysql'],
  ['postgresql', 'postgresql'],
  ['postgres', 'postgresql'],
  ['pgsql', 'postgresql'],
  ['mongodb', 'mongodb'],
  ['mongo', 'mongodb'],
  ['sqlite', 'sqlite'],
  ['oracle', 'oracle'],
  ['sqlserver', 'sqlserver'],
  ['mssql', 'sqlserver'],
  ['sqlsrv', 'sqlserver'],
  ['redis', 'other'],
  ['rediss', 'other'],
  ['amqp', 'other'],
  ['rabbitmq', 'other'],
  ['valkey', 'other'],
  ['memcached', 'other'],
  ['kafka', 'other'],
  ['rocketmq', 'other'],
  ['mqtt', 'other'],
];

/** The database type of the first scheme word the text contains. */
export function databaseTypeIn(text: string): string | undefined {
  const lower = text.toLowerCase();
  return DATABASE_SCHEMES.find(([key]) => lower.includes(key))?.[1];
}

export const ACCESS_TYPES: KeywordTable = [
  [/git|github|gitlab|gitee/i, 'git'],
  [/npm|pnpm|yarn|package/i, 'package'],
  [/ci\/cd|cicd|jenkins|github actions|gitlab ci/i, 'cicd'],
  [/registry|harbor|docker registry/i, 'registry'],
  [/ssh config|sshconfig|ssh\s+config/i, 'sshconfig'],
  [/\.env|env\b|environment/i, 'env'],
  [/debug|调试/i, 'debug'],
];

export const PANEL_TYPES: KeywordTable = [
  [/1panel/i, '1panel'],
  [/aapanel/i, 'aapanel'],
  [/cpanel/i, 'cpanel'],
  [/plesk/i, 'plesk'],
  [/宝塔|bt panel|\bbt\b/i, 'bt'],
];

export const WEBSITE_TYPES: KeywordTable = [
  [/测试|staging|\bpre\b/i, 'staging'],
  [/后台|admin/i, 'admin'],
  [/api/i, 'api'],
  [/文档|docs/i, 'docs'],
];

export const ACCOUNT_TYPES: KeywordTable = [
  [/管理员|admin/i, 'admin'],
  [/后台|backend/i, 'backend'],
  [/测试|test/i, 'test'],
  [/客服|support/i, 'support'],
  [/演示|demo/i, 'demo'],
  [/数据库后台|dbadmin/i, 'dbadmin'],
  [/面板|panel/i, 'panel'],
  [/平台|platform/i, 'platform'],
];

export const SERVER_TYPES: KeywordTable = [
  [/docker/i, 'docker'],
  [/kubernetes|k8s/i, 'kubernetes'],
];

/** The kinds of the message broker template, by the product or the scheme a paste names. */
export const BROKER_TYPES: KeywordTable = [
  [/rabbitmq|\bamqps?:\/\//i, 'rabbitmq'],
  [/kafka/i, 'kafka'],
  [/rocketmq/i, 'rocketmq'],
  [/mqtt/i, 'mqtt'],
];

export const CACHE_TYPES: KeywordTable = [
  [/memcached/i, 'memcached'],
  [/redis|valkey/i, 'redis'],
];

export const AI_PROVIDERS: KeywordTable = [
  [/openai/i, 'openai'],
  [/anthropic|claude/i, 'anthropic'],
  [/google|gemini/i, 'google'],
  [/azure/i, 'azure'],
];

/** The value of the first row whose pattern the text matches. */
export function matchKeyword(table: KeywordTable, text: string): string | undefined {
  return table.find(([pattern]) => pattern.test(text))?.[1];
}

export function matchesAny(table: KeywordTable, text: string): boolean {
  return matchKeyword(table, text) !== undefined;
}

/** The server form's own values, taken as written ("ssh" is no keyword of the table). */
const SERVER_TYPE_VALUES = ['ssh', 'docker', 'kubernetes', 'other'];
const PLATFORM_TYPES = ['cloud', 'payment', 'social', 'messaging', 'analytics', 'monitoring', 'map', 'push', 'captcha', 'custom'];

/** A value written for one of the type fields, as that field's value. */
export function normalizeTypeField(field: string, value: string): string {
  switch (field) {
    case 'dbType':
      return databaseTypeIn(foldKey(value)) ?? 'other';
    case 'serverType':
      return SERVER_TYPE_VALUES.find((type) => type === value.trim().toLowerCase()) ?? matchKeyword(SERVER_TYPES, value) ?? 'other';
    case 'panelType':
      return matchKeyword(PANEL_TYPES, value) ?? 'custom';
    case 'accountType':
      return matchKeyword(ACCOUNT_TYPES, value) ?? 'custom';
    case 'websiteType':
      return matchKeyword(WEBSITE_TYPES, value) ?? 'custom';
    case 'accessType':
      return matchKeyword(ACCESS_TYPES, value) ?? 'custom';
    case 'authType':
      return foldKey(value).includes('key') || /密钥|私钥/.test(value) ? 'key' : 'password';
    case 'platformType': {
      const ai = matchKeyword(AI_PROVIDERS, value);
      if (ai) return ai;
      const lower = value.trim().toLowerCase();
      return PLATFORM_TYPES.includes(lower) ? lower : 'custom';
    }
    default:
      return value;
  }
}

/**
 * The outside platforms of the provider catalogue (payment, messaging,
 * monitoring, social, …) by their values and labels, lower-cased and
 * without separators. Cloud providers are left out: their keys are access
 * credentials, not a platform account.
 */
const PLATFORM_PROVIDER_NAMES = new Map(
  PROVIDER_GROUPS.filter((group) => group.value !== 'cloud').flatMap((group) =>
    group.providers.flatMap((provider) => {
      const label = pick(provider.label, 'en-US');
      return [provider.value, label, pick(provider.label, 'zh-CN')].map((name): [string, string] => [foldKey(name).replace(/[^\p{L}\p{N}]/gu, ''), label]);
    }),
  ),
);

/** The English label of an outside platform a name stands for ("stripe", "TWILIO"), if it is one. */
export function platformProviderNamed(name: string): string | undefined {
  return PLATFORM_PROVIDER_NAMES.get(foldKey(name).replace(/[^\p{L}\p{N}]/gu, ''));
}
