// The copy formats each item offers, chosen by its template's export profile:
// connection strings, SSH config and commands, .env lines, JSON, YAML, plain
// text and a Docker Compose environment block.
import { readLanguage, type Language } from '../../shell/i18n/language';
import { fieldText, isRecord, readField, type FieldSource } from '../model/fieldValues';
import type { FieldValue } from '../model/types';
import { getTemplate } from '../templates/templateCatalogue';
import { workspaceText } from '../workspaceMessages';
import { connectionString, type BuiltText } from './connectionString';
import { envLine, envName } from './envFormat';
import { itemVariables } from './itemVariables';
import { sshCommand, sshConfig } from './sshFormat';
import { composeEnvironment, yamlDocument } from './yamlFormat';

export const COPY_FORMAT_IDS = [
  'connection-string',
  'ssh-config',
  'ssh-command',
  'env',
  'raw-env',
  'certificate',
  'private-key',
  'json',
  'plain-text',
  'yaml',
  'docker-compose-env',
] as const;
export type CopyFormatId = (typeof COPY_FORMAT_IDS)[number];

export interface CopyFormat {
  id: CopyFormatId;
  label: string;
  /** The text to copy; empty when the format is disabled. */
  value: string;
  /** Set when the format cannot be copied, saying why. */
  disabledReason?: string;
  /** What to know about the text before using it. */
  note?: string;
}

/** The line the SSH config writes for password authentication. */
export const PASSWORD_AUTH_COMMENT = 'Auth method: password';

type Item = FieldSource & { type?: unknown; name?: unknown; templateId?: unknown; categoryId?: unknown };

/** A field value as it goes into a text format: records and lists as JSON, secrets untrimmed. */
function valueText(item: Item, key: string): string {
  const value = readField(item, key);
  if (typeof value === 'string') return value.trim() === '' ? '' : value;
  if (value !== null && typeof value === 'object') return JSON.stringify(value);
  return fieldText(value);
}

function metadataOf(item: Item): Record<string, unknown> {
  const metadata = readField(item, 'metadata');
  return isRecord(metadata) ? metadata : {};
}

function firstText(...values: unknown[]): string {
  for (const value of values) {
    const text = typeof value === 'string' ? (value.trim() ? value : '') : fieldText(value);
    if (text) return text;
  }
  return '';
}

class FormatBuilder {
  readonly formats: CopyFormat[] = [];

  constructor(
    private readonly item: Item,
    private readonly language: Language,
  ) {}

  text(key: string, params: Record<string, string | number> = {}): string {
    return workspaceText(key, params, this.language);
  }

  has(id: CopyFormatId): boolean {
    return this.formats.some((format) => format.id === id);
  }

  add(id: CopyFormatId, value: string, disabledReason?: string, note?: string): void {
    this.formats.push({
      id,
      label: this.text(`devWorkspace.exportFormats.${id}`),
      value: disabledReason ? '' : value,
      ...(disabledReason ? { disabledReason } : {}),
      ...(note && !disabledReason ? { note } : {}),
    });
  }

  fieldLabel(key: string): string {
    const template = getTemplate(String(this.item.templateId ?? ''), this.language);
    return template?.fields.find((field) => field.key === key)?.label ?? key;
  }

  /** A built text, or the format disabled with the fields it misses or cannot use. */
  addBuilt(id: CopyFormatId, built: BuiltText): void {
    if ('text' in built) return this.add(id, built.text);
    const fields = ('missing' in built ? built.missing : built.invalid).map((key) => this.fieldLabel(key)).join(', ');
    const reason = 'missing' in built ? 'missingFields' : 'invalidFields';
    this.add(id, '', this.text(`devWorkspace.exportFormats.${reason}`, { fields }));
  }

  /**
   * ENV lines for the non-empty values; disabled when a value cannot be held
   * by a variable at all or nothing is left, with a note naming the
   * variables only a shell reads back.
   */
  addEnv(entries: [name: string, value: string][], id: CopyFormatId = 'env'): void {
    const lines: string[] = [];
    const unwritable: string[] = [];
    const shellOnly: string[] = [];
    for (const [name, value] of entries) {
      if (!value) continue;
      const written = envLine(name, value);
      if (written === null) {
        unwritable.push(name);
        continue;
      }
      lines.push(written.line);
      if (written.form === 'shell') shellOnly.push(name);
    }
    if (unwritable.length > 0) {
      return this.add(id, '', this.text('devWorkspace.exportFormats.envValueUnwritable', { fields: unwritable.join(', ') }));
    }
    if (lines.length === 0) return this.add(id, '', this.text('devWorkspace.exportFormats.noExportableFields'));
    const note = shellOnly.length > 0 ? this.text('devWorkspace.exportFormats.envShellOnly', { fields: shellOnly.join(', ') }) : undefined;
    this.add(id, `${lines.join('\n')}\n`, undefined, note);
  }

  /** JSON of the item's identity and the listed non-empty fields (every field when none are listed). */
  addJson(keys?: string[]): void {
    const item = this.item;
    const fields = isRecord(item.fields) ? item.fields : {};
    const record: Record<string, unknown> = {
      type: item.type ?? '',
      name: item.name ?? '',
      templateId: item.templateId ?? '',
      categoryId: item.categoryId ?? '',
    };
    for (const key of keys ?? Object.keys(fields)) {
      const value = readField(item, key);
      if (value === undefined || value === null || (typeof value === 'string' && value.trim() === '')) continue;
      if (isRecord(value) && Object.keys(value).length === 0) continue;
      record[key] = value;
    }
    this.add('json', `${JSON.stringify(record, null, 2)}\n`);
  }
}

function addDatabaseFormats(builder: FormatBuilder, item: Item): void {
  const templateId = String(item.templateId ?? '');
  const v = (key: string) => valueText(item, key);
  if (templateId === 'cache-service') {
    builder.addEnv([
      ['CACHE_TYPE', v('cacheType')],
      ['CACHE_HOST', v('host')],
      ['CACHE_PORT', v('port')],
      ['CACHE_DATABASE', v('databaseIndex')],
      ['CACHE_USERNAME', v('username')],
      ['CACHE_PASSWORD', v('password')],
      ['CACHE_TLS', v('tlsEnabled')],
    ]);
    return builder.addJson();
  }
  if (templateId === 'message-broker') {
    builder.addEnv([
      ['BROKER_TYPE', v('brokerType')],
      ['BROKER_HOST', v('host')],
      ['BROKER_PORT', v('port')],
      ['BROKER_USERNAME', v('username')],
      ['BROKER_PASSWORD', v('password')],
      ['BROKER_TLS', v('tlsEnabled')],
    ]);
    return builder.addJson();
  }
  const built = connectionString({
    dbType: readField(item, 'dbType'),
    host: readField(item, 'host'),
    port: readField(item, 'port'),
    database: readField(item, 'database'),
    username: readField(item, 'username'),
    password: readField(item, 'password'),
  });
  builder.addBuilt('connection-string', built);
  builder.addEnv([
    ['DB_TYPE', v('dbType')],
    ['DB_HOST', v('host')],
    ['DB_PORT', v('port')],
    ['DB_NAME', v('database')],
    ['DB_USER', v('username')],
    ['DB_PASSWORD', v('password')],
    ['DATABASE_URL', 'text' in built ? built.text : ''],
  ]);
  builder.addJson(['dbType', 'host', 'port', 'database', 'username', 'password', 'note']);
}

function addServerFormats(builder: FormatBuilder, item: Item): void {
  const v = (key: string) => valueText(item, key);
  const serverType = v('serverType') || 'ssh';
  if (serverType !== 'ssh' && serverType !== 'other') {
    builder.addEnv([
      ['SERVER_TYPE', serverType],
      ['SERVER_HOST', v('host')],
      ['SERVER_PORT', v('port')],
    ]);
    return builder.addJson();
  }
  const fields = {
    name: item.name,
    host: readField(item, 'host'),
    port: readField(item, 'port'),
    username: readField(item, 'username'),
    authType: readField(item, 'authType'),
    privateKey: readField(item, 'privateKey'),
  };
  builder.addBuilt(
    'ssh-config',
    sshConfig(fields, { passwordAuth: PASSWORD_AUTH_COMMENT, keyFileHint: builder.text('devWorkspace.exportFormats.sshKeyFileHint') }),
  );
  builder.addBuilt('ssh-command', sshCommand(fields));
  const byKey = v('authType') === 'key';
  builder.addEnv([
    ['SSH_HOST', v('host')],
    ['SSH_PORT', v('port')],
    ['SSH_USER', v('username')],
    ['SSH_AUTH_TYPE', v('authType')],
    byKey ? ['SSH_PRIVATE_KEY', v('privateKey')] : ['SSH_PASSWORD', v('password')],
  ]);
  builder.addJson();
}

function addDevAccessFormats(builder: FormatBuilder, item: Item, rawEnvFirst: boolean): void {
  const v = (key: string) => valueText(item, key);
  const accessType = v('accessType');
  const content = v('content');
  if (rawEnvFirst || accessType === 'env') {
    builder.add('raw-env', content, content ? undefined : builder.text('devWorkspace.exportFormats.missingFields', { fields: builder.fieldLabel('content') }));
  }
  if (accessType === 'sshconfig') {
    builder.add('ssh-config', content, content ? undefined : builder.text('devWorkspace.exportFormats.missingFields', { fields: builder.fieldLabel('content') }));
  }
  builder.addEnv([
    ['DEVACCESS_TYPE', accessType],
    ['DEVACCESS_PROVIDER', v('provider')],
    ['DEVACCESS_URL', v('url')],
    ['DEVACCESS_USERNAME', v('username')],
    ['DEVACCESS_SECRET', v('secret')],
  ]);
  builder.addJson();
}

function addProfileFormats(builder: FormatBuilder, item: Item, profile: string): boolean {
  const v = (key: string) => valueText(item, key);
  const metadata = metadataOf(item);
  switch (profile) {
    case 'database':
      addDatabaseFormats(builder, item);
      return true;
    case 'server':
      addServerFormats(builder, item);
      return true;
    case 'access-credential':
    case 'apikey':
      builder.addEnv([
        ['API_PROVIDER', v('provider')],
        ['API_KEY', v('key')],
        ['API_SECRET', v('secret')],
        ['API_ENDPOINT', v('endpoint')],
      ]);
      break;
    case 'webhook':
      builder.addEnv([
        ['WEBHOOK_URL', v('endpoint')],
        ['WEBHOOK_SECRET', v('secret')],
        ['WEBHOOK_NAME', fieldText(item.name)],
      ]);
      break;
    case 'ai-provider':
    case 'aiprovider':
      builder.addEnv([
        ['AI_PROVIDER', v('provider')],
        ['AI_API_KEY', v('apiKey')],
        ['AI_ENDPOINT', v('endpoint')],
        ['AI_DEFAULT_MODEL', v('defaultModel')],
      ]);
      break;
    case 'website':
      builder.addEnv([
        ['WEBSITE_URL', v('url')],
        ['WEBSITE_TYPE', v('websiteType')],
      ]);
      break;
    case 'panel':
      builder.addEnv([
        ['PANEL_URL', v('url')],
        ['PANEL_USERNAME', v('username')],
        ['PANEL_PASSWORD', v('password')],
      ]);
      break;
    case 'account':
      builder.addEnv([
        ['ACCOUNT_LOGIN_URL', v('loginUrl')],
        ['ACCOUNT_USERNAME', v('username')],
        ['ACCOUNT_PASSWORD', v('password')],
      ]);
      break;
    case 'oauth-application':
      builder.addEnv([
        ['OAUTH_CLIENT_ID', v('clientId')],
        ['OAUTH_CLIENT_SECRET', v('clientSecret')],
        ['OAUTH_CONSOLE_URL', v('consoleUrl')],
      ]);
      break;
    case 'object-storage':
      // The generic key fields of the form count too, for providers without fields of their own.
      builder.addEnv([
        ['STORAGE_PROVIDER', v('provider')],
        ['S3_ENDPOINT', v('endpoint')],
        ['S3_REGION', v('region')],
        ['S3_BUCKET', v('bucket')],
        ['S3_ACCESS_KEY_ID', firstText(metadata.accessKeyId, metadata.accessKeyID, metadata.secretId, v('accessKeyId'), v('username'))],
        [
          'S3_SECRET_ACCESS_KEY',
          firstText(metadata.secretAccessKey, metadata.accessKeySecret, metadata.secretKey, v('accessKeySecret'), v('credential')),
        ],
      ]);
      break;
    case 'platform':
      builder.addEnv([
        ['PLATFORM_TYPE', v('platformType')],
        ['PLATFORM_PROVIDER', v('provider')],
        ['PLATFORM_CONSOLE_URL', v('consoleUrl')],
        ['PLATFORM_USERNAME', v('username')],
        ['PLATFORM_CREDENTIAL', v('credential')],
        ...Object.entries(metadata).map(([key, value]): [string, string] => [
          envName('PLATFORM_META', key),
          typeof value === 'string' || typeof value === 'number' ? String(value) : '',
        ]),
      ]);
      break;
    case 'devaccess':
    case 'ssh-config':
      addDevAccessFormats(builder, item, false);
      return true;
    case 'env-file':
      addDevAccessFormats(builder, item, true);
      return true;
    case 'tls-certificate': {
      const certificate = v('content');
      const privateKey = v('secret');
      const missing = (key: string) => builder.text('devWorkspace.exportFormats.missingFields', { fields: builder.fieldLabel(key) });
      builder.add('certificate', certificate, certificate ? undefined : missing('content'));
      builder.add('private-key', privateKey, privateKey ? undefined : missing('secret'));
      break;
    }
    default:
      return false;
  }
  builder.addJson();
  return true;
}

function plainText(builder: FormatBuilder, item: Item, language: Language): string {
  const type = String(item.type ?? '');
  const typeLabel = workspaceText(`devWorkspace.configTypes.${type}`, {}, language);
  const template = getTemplate(String(item.templateId ?? ''), language);
  const lines = [fieldText(item.name), builder.text('devWorkspace.exportFormats.typeLine', { type: typeLabel.startsWith('devWorkspace.') ? type : typeLabel })];
  if (template) lines.push(builder.text('devWorkspace.exportFormats.templateLine', { name: template.name }));
  lines.push('');
  const fields = isRecord(item.fields) ? item.fields : {};
  for (const [key, value] of Object.entries(fields)) {
    if (isRecord(value)) {
      const entries = Object.entries(value).filter(([, entry]) => fieldText(entry) || (entry !== null && typeof entry === 'object'));
      if (entries.length === 0) continue;
      lines.push(`${key}:`, ...entries.map(([entryKey, entry]) => `  ${entryKey}: ${typeof entry === 'object' ? JSON.stringify(entry) : String(entry)}`));
      continue;
    }
    const text = valueText(item, key);
    if (text) lines.push(`${key}: ${text}`);
  }
  return `${lines.join('\n')}\n`;
}

/** The formats an item can be copied in, in the order they are offered. */
export function itemCopyFormats(item: Item, language: Language = readLanguage()): CopyFormat[] {
  const builder = new FormatBuilder(item, language);
  const template = getTemplate(String(item.templateId ?? ''), language);
  const profile = template?.exportProfile ?? String(item.type ?? '');
  if (!addProfileFormats(builder, item, profile)) {
    // The item as it is now: earlier secret values stay inside the vault.
    const { secretHistory: _history, ...current } = item as Item & { secretHistory?: unknown };
    builder.add('json', `${JSON.stringify(current, null, 2)}\n`);
  }
  builder.add('plain-text', plainText(builder, item, language));
  const fields = isRecord(item.fields) ? (item.fields as Record<string, FieldValue>) : {};
  builder.add(
    'yaml',
    yamlDocument({
      type: fieldText(item.type),
      name: fieldText(item.name),
      templateId: fieldText(item.templateId),
      categoryId: fieldText(item.categoryId),
      fields,
    }),
  );
  const variables = itemVariables(item);
  builder.add(
    'docker-compose-env',
    composeEnvironment(variables),
    variables.length === 0 ? builder.text('devWorkspace.exportFormats.noExportableFields') : undefined,
  );
  return builder.formats;
}
