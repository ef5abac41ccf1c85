// A recognition result as an item draft of a chosen type: the template for
// it, its fields mapped onto the template's, and nothing recognised dropped.
import { readLanguage, type Language } from '../../shell/i18n/language';
import { draftFromTemplate } from '../model/drafts';
import { setDraftField } from '../model/fieldValues';
import { computeFields } from '../model/normalize';
import type { FieldValue, ItemDraft, ItemType } from '../model/types';
import { defaultTemplateOf, getTemplate, inferTemplateId } from '../templates/templateCatalogue';
import { TYPE_FIELDS } from './fieldKeys';
import { ACCESS_TYPES, ACCOUNT_TYPES, AI_PROVIDERS, databaseTypeIn, matchKeyword, PANEL_TYPES, SERVER_TYPES, WEBSITE_TYPES } from './keywordTables';
import { fallbackWord, recognitionText } from './recognitionMessages';
import type { RecognitionResult, RecognizedFields } from './recognitionTypes';
import { hostOf, pathOf, portOf } from './textRules';

/** Default ports of the database types, for a connection that names none. */
const DATABASE_PORTS: Record<string, number> = { mysql: 3306, postgresql: 5432, mongodb: 27017, oracle: 1521, sqlserver: 1433 };

/** The first text, kept when the second is empty, equal, contained in it or one of its lines; else both on two lines. */
export function mergeText(first: string, second: string): string {
  if (!second || first === second || first.includes(second)) return first;
  if (!first || second.includes(first)) return second;
  return `${first}\n${second}`;
}

type Values = Record<string, FieldValue>;

interface Mapping {
  fields: RecognizedFields;
  rawText: string;
  note: string;
  language: Language;
}

function mapFields(type: ItemType, { fields, rawText, note, language }: Mapping): Values {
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
    case 'aiprovider':
      return {
        name: name || text('provider') || word,
        provider: matchKeyword(AI_PROVIDERS, `${text('provider')} ${rawText}`) ?? 'custom',
        apiKey: first('apiKey', 'key'),
        endpoint: first('endpoint', 'url', 'consoleUrl'),
        defaultModel: text('content') || 'gpt-4o',
        note,
      };
    case 'platform': {
      // An application's id and secret: the secret is the credential, the id the account.
      const credential = first('secret', 'apiKey', 'key');
      const identifier = text('secret') ? first('key', 'apiKey') : '';
      return {
        name: name || text('provider') || word,
        platformType: text('platformType') || 'social',
        provider: text('provider') || name,
        consoleUrl: first('consoleUrl', 'url'),
        username: text('username') || identifier,
        credential,
        note,
        ...(fields.metadata !== undefined && { metadata: { ...(fields.metadata as Record<string, string>) } }),
      };
    }
    case 'devaccess':
      return {
        name: name || text('provider') || word,
        accessType: text('accessType') || matchKeyword(ACCESS_TYPES, `${name} ${rawText}`) || 'git',
        provider: text('provider'),
        url: first('url', 'loginUrl', 'consoleUrl'),
        username: text('username'),
        secret: first('secret', 'password', 'key', 'apiKey'),
        content: text('content'),
        note,
      };
  }
}

/** Values the chosen template keeps under its own keys. */
function fitTemplate(templateId: string, values: Values, result: RecognitionResult): void {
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
      if (/(^|\s|=)rediss:\/\//i.test(result.rawText)) values.tlsEnabled = 'true';
      break;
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
  const values = mapFields(type, { fields: result.fields, rawText: result.rawText, note, language });
  const metadata = result.fields.metadata as Record<string, string> | undefined;
  const named = getTemplate(metadata?.templateId, language);
  const inferred = named?.formType === type ? named : getTemplate(inferTemplateId({ type, fields: { ...values, content: values.content ?? '' } }, `${result.rawText} `, language), language);
  // A database of a named kind is no cache or broker, whatever else the paste mentions.
  const namedDatabase = type === 'database' && values.dbType !== 'other' && !named ? getTemplate('database', language) : undefined;
  const template = namedDatabase ?? inferred ?? defaultTemplateOf(type, language);
  fitTemplate(template?.id ?? '', values, result);

  const draft = draftFromTemplate(type, template);
  draft.name = String(values.name ?? '');
  const placed = new Set<string>();
  for (const [key, value] of Object.entries(values)) {
    if (key === 'name') continue;
    setDraftField(draft, key, value);
    if (!isBlank(value)) placed.add(typeof value === 'object' ? JSON.stringify(value) : String(value));
  }
  for (const [key, value] of Object.entries(result.fields)) {
    if (key === 'name' || key === 'note' || TYPE_FIELDS.has(key) || isBlank(value)) continue;
    if (key === 'metadata') {
      if (type !== 'platform') setDraftField(draft, key, { ...(value as Record<string, string>) });
      continue;
    }
    if (!placed.has(String(value)) && isBlank(draft.fields?.[key])) setDraftField(draft, key, value as FieldValue);
  }
  draft.fields = computeFields(draft, template);
  return draft;
}
