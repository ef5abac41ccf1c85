// Scoring the nine item types against the merged fields and the text, and
// turning scores into confidences and candidates.
import type { Language } from '../../shell/i18n/language';
import { ITEM_TYPES, type ItemType } from '../model/types';
import { ACCESS_TYPES, ACCOUNT_TYPES, AI_PROVIDERS, matchesAny, PANEL_TYPES, platformProviderNamed, WEBSITE_TYPES } from './keywordTables';
import { recognitionText, type recognitionMessages } from './recognitionMessages';
import { withoutSecrets } from './fieldKeys';
import type { Evidence, RecognitionWarning, RecognizedFields, TypeCandidate } from './recognitionTypes';

const CONNECTION_EXTRACTORS = new Set(['json.connection', 'table.connection', 'key-value.connection', 'connection-string']);

const DATABASE_WORDS = /mysql|mariadb|postgres|postgresql|mongodb|sqlite|oracle|sqlserver|mssql|redis|valkey|memcached|rabbitmq|amqp|kafka|rocketmq|mqtt|数据库|库名|连接串|database_url/i;
const SERVER_WORDS = /ssh|hostname|identityfile|authorized_keys|私钥|公钥|服务器|主机/i;
const PANEL_STYLE_WORDS = /面板|panel|控制台|后台|console|admin/i;
const PANEL_WORDS = /面板|控制台|后台/;
const PLATFORM_WORDS = /小程序|appid|appsecret|微信|wechat|公众号|支付|短信|推送|captcha/i;
const PLATFORM_APP_WORDS = /小程序|appid|appsecret|微信|wechat/i;
const DEV_ACCESS_CREDENTIAL_WORDS = /git|github|gitlab|registry|harbor|npm|pnpm|yarn|\.env|env\b/i;
const CONFIG_WORDS = /\.env|ssh config|config|template/i;
/** A repository's address: "….git" or "git@host:…". */
const GIT_REMOTE = /\.git\/?$|^git@[^:\s]+:|^ssh:\/\/git@/i;
/** A mail server's settings: SMTP, a framework's MAIL_* block, or a mail delivery service. */
export const MAIL_WORDS = /smtp|\bmail_(?:host|mailer|driver|username|password|port)\b|mailgun|mailtrap|postmark|sendgrid|\bses\b/i;
/** A cache or a message broker: a "database" item that needs a host but no database name or user. */
const CACHE_OR_BROKER_WORDS = /redis|valkey|memcached|rabbitmq|amqp|kafka|mqtt|rocketmq/i;

/** Whether the fields describe a cache or broker rather than a database of a named kind. */
export function isCacheOrBroker(fields: RecognizedFields, text: string): boolean {
  const dbType = typeof fields.dbType === 'string' ? fields.dbType : '';
  return (dbType === '' || dbType === 'other') && CACHE_OR_BROKER_WORDS.test(text);
}

/** An address a browser opens (http, https or a bare domain), as opposed to a database or SSH URL. */
function isWebAddress(value: unknown): boolean {
  return typeof value === 'string' && value !== '' && (/^https?:\/\//i.test(value) || !/^[a-z][a-z0-9+.-]*:\/\//i.test(value));
}

/** A rule's reason, as a key of the catalogue's `reasons`. */
type ReasonKey = keyof (typeof recognitionMessages)['en-US']['devWorkspace']['recognition']['reasons'];

interface Score {
  score: number;
  reasons: ReasonKey[];
}

function scoreTypes(fields: RecognizedFields, found: readonly Evidence[], text: string): Map<ItemType, Score> {
  const has = (...keys: string[]) => keys.some((key) => fields[key] !== undefined && fields[key] !== '');
  // Only an address a browser opens makes a login, a panel or a website; a database URL does not.
  const webUrl = isWebAddress(fields.url);
  const scores = new Map<ItemType, Score>();
  const add = (type: ItemType, points: number, reason: ReasonKey) => {
    const entry = scores.get(type) ?? { score: 0, reasons: [] };
    entry.score += points;
    entry.reasons.push(reason);
    scores.set(type, entry);
  };

  if (has('dbType', 'database')) add('database', 28, 'databaseFields');
  if (has('host') && has('database')) add('database', 24, 'hostAndDatabase');
  if (found.some((claim) => CONNECTION_EXTRACTORS.has(claim.extractor) && (claim.field === 'dbType' || claim.field === 'database'))) {
    add('database', 22, 'databaseConnection');
  }
  if (DATABASE_WORDS.test(text)) add('database', 14, 'databaseWords');

  if (has('privateKey')) add('server', 35, 'privateKey');
  if (has('serverType')) add('server', 20, 'serverType');
  if (has('host') && has('username', 'password', 'privateKey')) add('server', 34, 'hostAndLogin');
  else if (has('host') && !has('database') && !has('url')) add('server', 12, 'hostAddress');
  if (SERVER_WORDS.test(text)) add('server', 16, 'serverWords');

  if (has('panelType')) add('panel', 24, 'panelType');
  if (has('consoleUrl')) add('panel', 20, 'consoleUrl');
  if ((webUrl || has('consoleUrl')) && has('username', 'password')) {
    add('panel', PANEL_STYLE_WORDS.test(text) ? 24 : 14, 'panelLogin');
  }
  if (matchesAny(PANEL_TYPES, text) || PANEL_WORDS.test(text)) add('panel', 18, 'panelWords');

  if (has('username') && has('password')) add('account', 30, 'accountAndPassword');
  if (has('loginUrl') || (webUrl && has('username', 'password'))) add('account', 18, 'loginUrlAndCredentials');
  if (has('accountType') || matchesAny(ACCOUNT_TYPES, text)) add('account', 10, 'accountWords');

  if (webUrl && !has('username', 'password', 'database', 'host', 'apiKey', 'key', 'secret', 'endpoint')) add('website', 30, 'onlyUrl');
  else if (webUrl) add('website', 8, 'url');
  if (has('websiteType') || matchesAny(WEBSITE_TYPES, text)) add('website', 10, 'websiteWords');

  if (has('apiKey', 'key', 'secret')) add('apikey', 32, 'apiKey');
  if (has('key', 'apiKey') && has('secret')) add('apikey', 14, 'keySecretPair');
  if (has('endpoint')) add('apikey', 8, 'endpoint');

  if (matchesAny(AI_PROVIDERS, text) && has('apiKey', 'key', 'secret')) add('aiprovider', 38, 'aiProviderAndKey');
  if (has('provider') && has('apiKey') && matchesAny(AI_PROVIDERS, String(fields.provider))) add('aiprovider', 18, 'aiProvider');
  if (has('defaultModel') && has('apiKey', 'key', 'secret')) add('aiprovider', 20, 'aiModel');

  if (has('provider') && has('key', 'secret', 'apiKey')) add('platform', 24, 'platformCredentials');
  if (PLATFORM_WORDS.test(text)) add('platform', 24, 'platformWords');
  if (PLATFORM_APP_WORDS.test(text) && has('key', 'secret', 'apiKey')) add('platform', 24, 'platformAppCredentials');
  if (has('consoleUrl') && has('provider')) add('platform', 8, 'platformConsole');
  if (has('platformType')) add('platform', 40, 'platformType');
  if (MAIL_WORDS.test(text) && has('host', 'password', 'username', 'apiKey', 'key', 'secret')) add('platform', 44, 'mailSettings');
  if (has('provider') && platformProviderNamed(String(fields.provider))) add('platform', 30, 'platformProvider');

  if (has('accessType') || matchesAny(ACCESS_TYPES, text)) add('devaccess', 28, 'devAccessWords');
  if (has('secret', 'key', 'apiKey') && DEV_ACCESS_CREDENTIAL_WORDS.test(text)) add('devaccess', 18, 'devAccessCredentials');
  if (has('content') && CONFIG_WORDS.test(text)) add('devaccess', 18, 'configContent');
  if (GIT_REMOTE.test(String(fields.url ?? ''))) add('devaccess', 20, 'gitRemote');
  return scores;
}

/** The required fields of a type that the fields lack; a cache or broker needs only its host. */
export function missingRequired(type: ItemType, fields: RecognizedFields, text: string): string[] {
  const has = (key: string) => fields[key] !== undefined && fields[key] !== '';
  switch (type) {
    case 'database':
      return (isCacheOrBroker(fields, text) ? ['host'] : ['database', 'username']).filter((key) => !has(key));
    case 'server':
      return ['host', 'username'].filter((key) => !has(key));
    case 'panel':
      return ['url', 'username'].filter((key) => !has(key));
    case 'account':
      return ['username', 'password'].filter((key) => !has(key));
    case 'website':
      return has('url') ? [] : ['url'];
    case 'apikey':
      return [...(has('provider') ? [] : ['provider']), ...(has('apiKey') || has('key') ? [] : ['apiKey'])];
    case 'aiprovider':
      return has('apiKey') || has('key') ? [] : ['apiKey'];
    case 'platform':
      // A mail server's settings are the SMTP provider's.
      return has('provider') || has('name') || MAIL_WORDS.test(text) ? [] : ['provider'];
    case 'devaccess':
      return has('provider') || has('url') || has('content') ? [] : ['provider'];
  }
}

function confidenceOf(score: number, missing: boolean): number {
  const confidence = Math.min(95, Math.max(55, Math.round(48 + 1.25 * score)));
  return missing ? Math.min(confidence, 72) : confidence;
}

export interface TypeRanking {
  candidates: TypeCandidate[];
  warnings: RecognitionWarning[];
  reason: string;
}

const LOW_CONFIDENCE = 65;

/** Up to four candidate types, best first, with the warnings and reason of the best. */
export function rankTypes(fields: RecognizedFields, found: readonly Evidence[], rawText: string, language: Language): TypeRanking {
  const text = withoutSecrets(
    [rawText, fields.name, fields.provider, fields.url, fields.consoleUrl].filter((part) => typeof part === 'string').join(' '),
    fields,
  );
  const scores = scoreTypes(fields, found, text);
  let candidates: TypeCandidate[] = ITEM_TYPES.flatMap((type) => {
    const entry = scores.get(type);
    if (!entry || entry.score <= 0) return [];
    const reasons = entry.reasons.map((key) => recognitionText(`reasons.${key}`, {}, language));
    const reason = reasons.join('; ') || recognitionText('defaultTypeReason', {}, language);
    return [{ type, score: entry.score, confidence: confidenceOf(entry.score, missingRequired(type, fields, text).length > 0), reason }];
  });
  if (candidates.length === 0) {
    candidates = [
      {
        type: 'devaccess',
        score: 0,
        confidence: confidenceOf(0, missingRequired('devaccess', fields, text).length > 0),
        reason: recognitionText('reasons.nothingStructured', {}, language),
      },
    ];
  }
  candidates = [...candidates].sort((a, b) => b.confidence - a.confidence || b.score - a.score).slice(0, 4);
  const top = candidates[0]!;
  const warnings: RecognitionWarning[] = [];
  const missing = missingRequired(top.type, fields, text);
  if (missing.length > 0) warnings.push({ type: 'missing-required', message: recognitionText('missingRequired', { fields: missing.join(', ') }, language) });
  if (top.confidence < LOW_CONFIDENCE) warnings.push({ type: 'low-confidence', message: recognitionText('lowConfidence', {}, language) });
  const runnerUp = candidates[1];
  const reason =
    runnerUp && runnerUp.score > 0
      ? recognitionText('runnerUp', { reason: top.reason, type: runnerUp.type, score: runnerUp.score }, language)
      : top.reason;
  return { candidates, warnings, reason };
}
