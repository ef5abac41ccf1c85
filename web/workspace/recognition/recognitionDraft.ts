// A recognition result as an item draft of a chosen type: the template for
// it, its fields mapped onto the template's, and nothing recognised dropped.
import { readLanguage, type Language } from '../../shell/i18n/language';
import { draftFromTemplate } from '../model/drafts';
import { setDraftField } from '../model/fieldValues';
import { computeFields } from '../model/normalize';
import type { FieldValue, ItemDraft, ItemType } from '../model/types';
import { defaultTemplateOf, getTemplate, inferTemplateId, providerGroups } from '../templates/templateCatalogue';
import type { ProviderDefinition } from '../templates/templateTypes';
import { isSensitiveFieldKey } from '../model/sensitiveFields';
import { SECRET_FIELDS, TYPE_FIELDS, withoutSecrets } from './fieldKeys';
import {
  ACCESS_TYPES,
  ACCOUNT_TYPES,
  AI_PROVIDERS,
  BROKER_TYPES,
  CACHE_TYPES,
  databaseTypeIn,
  matchKeyword,
  PANEL_TYPES,
  SERVER_TYPES,
  WEBSITE_TYPES,
} from './keywordTables';
import { fallbackWord, recognitionText } from './recognitionMessages';
import type { RecognitionResult, RecognizedFields } from './recognitionTypes';
import { foldKey, hostOf, pathOf, portOf } from './textRules';
import { MAIL_WORDS } from './typeScoring';

/** Default ports of the database types, for a connection that names none. */
const DATABASE_PORTS: Record<string, number> = { mysql: 3306, postgresql: 5432, mongodb: 27017, oracle: 1521, sqlserver: 1433 };
/** Default ports of the broker kinds, without and with TLS. */
const BROKER_PORTS: Record<string, [plain: number, tls: number]> = { rabbitmq: [5672, 5671], kafka: [9092, 9093], rocketmq: [9876, 9876], mqtt: [1883, 8883] };

/** The first text, kept when the second is empty, equal, contained in it or one of its lines; else both on two lines. */
export function mergeText(first: string, second: string): string {
  if (!second || first === second || first.includes(second)) return first;
  if (!first || second.includes(first)) return second;
  return `${first}\n${second}`;
}

type Values = Record<string, FieldValue>;

interface Mapping {
  fields: RecognizedFields;
  /** The key each recognised value was written under. */
  writtenKeys: Record<string, string>;
  rawText: string;
  note: string;
  language: Language;
}

/** A provider the snippet names (by value or label, any case), with the platform type it serves. */
function namedProvider(provider: string, language: Language): { platformType: string; provider: ProviderDefinition } | undefined {
  const wanted = provider.trim().toLowerCase();
  if (!wanted) return undefined;
  for (const group of providerGroups(language)) {
    const found = group.providers.find((entry) => entry.value.toLowerCase() === wanted || entry.label.toLowerCase() === wanted);
    if (found) return { platformType: group.value, provider: found };
  }
  return undefined;
}

const CODE_HOSTS: Record<string, string> = { 'github.com': 'GitHub', 'gitlab.com': 'GitLab', 'gitee.com': 'Gitee', 'bitbucket.org': 'Bitbucket' };

/** The code platform of a repository address: a well-known one by name, else its host. */
function codeHostOf(address: string): string {
  if (!address) return '';
  const host = hostOf(address.replace(/^git@([^:]+):/, 'https://$1/')).replace(/^www\./, '');
  return CODE_HOSTS[host] ?? host;
}

/** Values a provider's keys have by their shape alone. */
const PROVIDER_VALUE_SHAPES: [pattern: RegExp, key: string][] = [
  [/^pk_(?:live|test)_/, 'publishableKey'],
  [/^[rs]k_(?:live|test)_/, 'secretKey'],
  [/^whsec_/, 'webhookSecret'],
];

/**
 * The provider's own fields, from the values written under keys that end in
 * the field's name ("STRIPE_SECRET_KEY" is Stripe's `secretKey`) or that
 * have its shape; the keys those values came from are given too.
 */
function providerFieldValues(definition: ProviderDefinition, { fields, writtenKeys }: Mapping): { values: Record<string, string>; usedKeys: Set<string> } {
  const metadata = (fields.metadata as Record<string, string> | undefined) ?? {};
  const written = [
    ...Object.entries(writtenKeys).flatMap(([field, key]) => (typeof fields[field] === 'string' ? [{ key, value: fields[field] as string }] : [])),
    ...Object.entries(metadata).map(([key, value]) => ({ key, value })),
  ];
  const values: Record<string, string> = {};
  const usedKeys = new Set<string>();
  for (const field of definition.fields) {
    const folded = foldKey(field.key);
    const found =
      written.find((entry) => !usedKeys.has(entry.key) && foldKey(entry.key).endsWith(folded)) ??
      written.find((entry) => !usedKeys.has(entry.key) && PROVIDER_VALUE_SHAPES.some(([shape, key]) => key === field.key && shape.test(entry.value)));
    if (!found) continue;
    values[field.key] = found.value;
    usedKeys.add(found.key);
  }
  return { values, usedKeys };
}

/**
 * A platform item: a mail server's settings become the SMTP provider's
 * fields, a named provider's values its own fields; what no field takes
 * stays in `metadata` under the key it was written under.
 */
function platformValues(mapping: Mapping, name: string, word: string): Values {
  const { fields, rawText, note, language } = mapping;
  const text = (key: string) => (typeof fields[key] === 'string' ? (fields[key] as string) : '');
  const first = (...keys: string[]) => keys.map(text).find(Boolean) ?? '';
  const metadata: Record<string, FieldValue> = { ...((fields.metadata as Record<string, string> | undefined) ?? {}) };
  // A mail server's settings are the SMTP provider's, unless the snippet names another provider.
  const named = namedProvider(text('provider') || (MAIL_WORDS.test(rawText) ? 'smtp' : ''), language);
  const mail = named?.provider.value === 'smtp';
  let username = text('username');
  let credential = first('secret', 'apiKey', 'key');
  if (mail) {
    const port = fields.port;
    Object.assign(metadata, {
      smtpHost: text('host'),
      smtpPort: port === undefined ? '' : String(port),
      fromEmail: text('fromEmail'),
      password: text('password'),
    });
  } else if (named) {
    const { values, usedKeys } = providerFieldValues(named.provider, mapping);
    for (const key of usedKeys) delete metadata[key];
    Object.assign(metadata, values);
    const taken = new Set(Object.values(values));
    if (taken.has(credential)) credential = '';
    if (taken.has(username)) username = '';
  }
  // An application's id and secret: the secret is the credential, the id the account.
  const identifier = text('secret') ? first('key', 'apiKey') : '';
  return {
    name: name || (mail ? `SMTP ${text('host')}`.trim() : named?.provider.label || text('provider')) || word,
    platformType: text('platformType') || named?.platformType || 'social',
    provider: named?.provider.value ?? (text('provider') || name),
    consoleUrl: first('consoleUrl', 'url'),
    username: username || (named && !mail ? '' : identifier),
    credential,
    note,
    ...(Object.keys(metadata).length > 0 && { metadata }),
  };
}

function mapFields(type: ItemType, mapping: Mapping): Values {
  const { fields, rawText, note, language } = mapping;
  const text = (key: string) => (typeof fields[key] === 'string' ? (fields[key] as string) : '');
  const first = (...keys: string[]) => keys.map(text).find(Boolean) ?? '';
  const word = fallbackWord(type, language);
  const config = fallbackWord('config', language);
  const address = first('url', 'loginUrl', 'consoleUrl');
  const host = text('host') || (address ? hostOf(address) : '');
  const name = text('name');
  switch (type) {
    case 'database': {
      const url = text('url');
      const dbType = databaseTypeIn(`${text('dbType').toLowerCase()} ${url}`) ?? (text('dbType') || 'mysql');
      const metadata = fields.metadata as Record<string, string> | undefined;
      const serviceRecord = /^\w+\+srv:/i.test(metadata?.connectionUrl ?? url);
      const port = typeof fields.port === 'number' ? fields.port : (portOf(url) ?? (serviceRecord ? '' : DATABASE_PORTS[dbType]));
      const database = text('database') || (url ? pathOf(url) : '');
      if (dbType === 'sqlite') {
        return { name: name || `${word} ${database || config}`, dbType, filePath: database, username: text('username'), password: text('password'), note };
      }
      return {
        name: name || `${word} ${text('database') || host || config}`,
        dbType,
        host: text('host') || (url ? hostOf(url) : ''),
        ...(port !== undefined && { port }),
        database,
        username: text('username'),
        password: text('password'),
        note,
      };
    }
    case 'server':
      return {
        name: name || `${word} ${host || config}`,
        serverType: matchKeyword(SERVER_TYPES, `${name} ${rawText}`) ?? (text('serverType') || 'ssh'),
        host: text('host'),
        ...(typeof fields.port === 'number' && { port: fields.port }),
        username: text('username'),
        authType: text('authType') || (text('privateKey') ? 'key' : 'password'),
        password: text('password'),
        privateKey: text('privateKey'),
        note,
      };
    case 'panel': {
      const consoleUrl = text('consoleUrl');
      return {
        url: address,
        name: name || `${word} ${(address && hostOf(address)) || config}`,
        panelType: matchKeyword(PANEL_TYPES, `${name} ${rawText} ${address}`) ?? (text('panelType') || 'bt'),
        username: text('username'),
        password: text('password'),
        note: consoleUrl && consoleUrl !== address ? mergeText(note, recognitionText('internalUrl', { url: consoleUrl }, language)) : note,
      };
    }
    case 'account':
      return {
        loginUrl: first('loginUrl', 'url', 'consoleUrl'),
        name: name || `${word} ${text('systemName') || host || config}`,
        accountType: matchKeyword(ACCOUNT_TYPES, `${name} ${rawText}`) ?? (text('accountType') || 'backend'),
        username: text('username'),
        password: text('password'),
        mfaNote: text('mfaNote'),
        systemName: text('systemName'),
        note,
      };
    case 'website':
      return {
        url: address,
        name: name || `${word} ${host || config}`,
        websiteType: matchKeyword(WEBSITE_TYPES, `${name} ${rawText}`) ?? (text('websiteType') || 'production'),
        note,
      };
    case 'apikey':
      return {
        name: name || text('provider') || word,
        provider: text('provider'),
        key: first('apiKey', 'key'),
        secret: text('secret'),
        endpoint: first('endpoint', 'url', 'consoleUrl'),
        note,
      };
    case 'aiprovider': {
      const aiProvider = matchKeyword(AI_PROVIDERS, `${text('provider')} ${rawText}`) ?? 'custom';
      return {
        name: name || text('provider') || word,
        provider: aiProvider,
        apiKey: first('apiKey', 'key'),
        endpoint: first('endpoint', 'url', 'consoleUrl'),
        // A model the snippet names wins; OpenAI's usual model only for OpenAI and unknown providers.
        defaultModel: text('defaultModel') || text('content') || (/^(openai|custom)$/.test(aiProvider) ? 'gpt-4o' : ''),
        note,
      };
    }
    case 'platform':
      return platformValues(mapping, name, word);
    case 'devaccess':
      return {
        name: name || text('provider') || word,
        accessType: text('accessType') || matchKeyword(ACCESS_TYPES, `${name} ${rawText}`) || 'git',
        provider: text('provider') || codeHostOf(first('url', 'loginUrl', 'consoleUrl')),
        url: first('url', 'loginUrl', 'consoleUrl'),
        username: text('username'),
        secret: first('secret', 'password', 'key', 'apiKey'),
        content: text('content'),
        note,
      };
  }
}

/** Values the chosen template keeps under its own keys. */
function fitTemplate(templateId: string, values: Values, result: RecognitionResult, hint: string): void {
  const move = (from: string, to: string) => {
    if (values[from] !== undefined && values[from] !== '') values[to] = values[from]!;
    delete values[from];
  };
  switch (templateId) {
    case 'oauth-application':
      move('key', 'clientId');
      move('secret', 'clientSecret');
      move('endpoint', 'consoleUrl');
      break;
    case 'access-credential':
      if (values.secret) values.credentialMode = 'access-key';
      break;
    case 'cache-service':
      if (typeof values.database === 'string' && /^\d+$/.test(values.database)) values.databaseIndex = Number(values.database);
      delete values.database;
      values.cacheType = matchKeyword(CACHE_TYPES, hint) ?? 'other';
      if (/(^|\s|=)rediss:\/\//i.test(result.rawText)) values.tlsEnabled = 'true';
      break;
    case 'message-broker': {
      const brokerType = matchKeyword(BROKER_TYPES, hint) ?? 'other';
      const tls = /(^|\s|=)(?:amqps|mqtts|ssl):\/\//i.test(result.rawText);
      values.brokerType = brokerType;
      if (tls) values.tlsEnabled = 'true';
      // "k1.internal:9092": a bootstrap server names its port beside the host.
      const hostPort = typeof values.host === 'string' ? /^([^:[\]\s]+):(\d{1,5})$/.exec(values.host) : null;
      if (hostPort) values.host = hostPort[1]!;
      if (values.port === undefined || values.port === '') {
        const port = hostPort ? Number(hostPort[2]) : BROKER_PORTS[brokerType]?.[tls ? 1 : 0];
        if (port !== undefined) values.port = port;
      }
      break;
    }
    case 'tls-certificate':
      if (!values.secret && typeof result.fields.privateKey === 'string') values.secret = result.fields.privateKey;
      break;
    case 'environment-config':
    case 'ssh-config':
      if (!values.content) values.content = result.rawText;
      break;
  }
}

function isBlank(value: FieldValue | undefined): boolean {
  return value === undefined || value === null || value === '';
}

/**
 * The item draft for a recognition result, of the suggested type unless
 * another is chosen. Recognised values the type has no field for (a second
 * password, a private key on an API-key item, a database's full address) are
 * kept in the draft's fields under their own keys rather than dropped.
 */
export function toDraft(result: RecognitionResult, type: ItemType = result.suggestedType, language: Language = readLanguage()): ItemDraft {
  const note = mergeText(typeof result.fields.note === 'string' ? result.fields.note : '', result.leftoverLines.join('\n'));
  const mapping: Mapping = { fields: result.fields, writtenKeys: result.writtenKeys, rawText: result.rawText, note, language };
  const values = mapFields(type, mapping);
  const metadata = result.fields.metadata as Record<string, string> | undefined;
  const named = getTemplate(metadata?.templateId, language);
  // The random characters of a token must not pick the template ("…cd…" is no CI/CD).
  const hint = `${withoutSecrets(result.rawText, result.fields)} `;
  const inferred = named?.formType === type ? named : getTemplate(inferTemplateId({ type, fields: { ...values, content: values.content ?? '' } }, hint, language), language);
  // A database of a named kind is no cache or broker, whatever else the paste mentions.
  const namedDatabase = type === 'database' && values.dbType !== 'other' && !named ? getTemplate('database', language) : undefined;
  const template = namedDatabase ?? inferred ?? defaultTemplateOf(type, language);
  fitTemplate(template?.id ?? '', values, result, hint);

  const draft = draftFromTemplate(type, template);
  draft.name = String(values.name ?? '');
  const placed = new Set(leafTexts(values));
  const loose: Record<string, FieldValue> = { ...(isRecordValue(values.metadata) ? values.metadata : (metadata ?? {})) };
  for (const [key, value] of Object.entries(values)) {
    if (key === 'name' || key === 'metadata') continue;
    setDraftField(draft, key, value);
  }
  for (const [key, value] of Object.entries(result.fields)) {
    if (key === 'name' || key === 'note' || key === 'metadata' || TYPE_FIELDS.has(key) || isBlank(value) || placed.has(String(value))) continue;
    // What the type has no field for keeps the name it was written under, unless that name would show a secret in clear.
    const written = result.writtenKeys[key];
    const secret = SECRET_FIELDS.has(key.replace(/\d+$/, ''));
    if (written && (!secret || isSensitiveFieldKey(written)) && !Object.hasOwn(loose, written)) loose[written] = value as FieldValue;
    else if (isBlank(draft.fields?.[key])) setDraftField(draft, key, value as FieldValue);
  }
  if (Object.keys(loose).length > 0) setDraftField(draft, 'metadata', loose);
  draft.fields = computeFields(draft, template);
  return draft;
}

function isRecordValue(value: FieldValue | undefined): value is Record<string, FieldValue> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Every text and number inside the values, records included. */
function leafTexts(values: Values): string[] {
  return Object.values(values).flatMap((value) => (isRecordValue(value) ? leafTexts(value) : isBlank(value) ? [] : [String(value)]));
}
