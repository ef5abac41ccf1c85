// Paste recognition: a snippet of configuration text becomes field values,
// a suggested item type with its confidence, and the lines left over.
import { readLanguage, type Language } from '../../shell/i18n/language';
import { OTP_FIELD_KEY } from '../otp/totp';
import type { ItemType } from '../model/types';
import {
  extractConnectionStrings,
  extractJson,
  extractKeyValues,
  extractPrivateKey,
  extractSsh,
  extractTable,
  extractTokens,
  privateKeyLines,
} from './extractors';
import { mergeEvidence } from './mergeEvidence';
import { noiseLines } from './noiseLines';
import { fallbackWord, recognitionText } from './recognitionMessages';
import type { RecognitionInput, RecognitionResult, RecognizedFields } from './recognitionTypes';
import { hostOf, normalizeInput, pathOf, portOf } from './textRules';
import { withoutSecrets } from './fieldKeys';
import { isCacheOrBroker, MAIL_WORDS, rankTypes } from './typeScoring';

/** Without one of these nothing structured was found. */
const GATE_FIELDS = ['name', 'url', 'loginUrl', 'consoleUrl', 'host', 'database', 'username', 'password', 'privateKey', 'apiKey', 'key', 'secret', 'content', 'provider', OTP_FIELD_KEY];

/** A JSON object or array: its lines are JSON's, not "key: value" lines. */
export function isJsonDocument(input: RecognitionInput): boolean {
  try {
    const parsed: unknown = JSON.parse(input.rawText.replace(/^```[\w-]*\n/, '').replace(/\n```$/, ''));
    return typeof parsed === 'object' && parsed !== null;
  } catch {
    return false;
  }
}

/** Lines the line-by-line extractors leave alone: not configuration, a private key's body, or JSON. */
function linesToSkip(input: RecognitionInput): Set<number> {
  if (isJsonDocument(input)) return new Set(input.lines.map((_, index) => index));
  return new Set([...noiseLines(input.lines), ...privateKeyLines(input)]);
}

const text = (fields: RecognizedFields, key: string): string => (typeof fields[key] === 'string' ? (fields[key] as string) : '');
const has = (fields: RecognizedFields, key: string): boolean => fields[key] !== undefined && fields[key] !== '';

/** The first address among url, loginUrl and consoleUrl. */
function firstAddress(fields: RecognizedFields): string {
  return text(fields, 'url') || text(fields, 'loginUrl') || text(fields, 'consoleUrl');
}

/** A database without a stated type on a well-known port is of that port's type, not MySQL. */
const DATABASE_TYPE_BY_PORT: Record<number, string> = { 5432: 'postgresql', 27017: 'mongodb', 1433: 'sqlserver', 1521: 'oracle', 6379: 'other' };

/** The name, addresses and type fields the suggested type needs, where the paste gave none. */
/** The product a cache or broker paste names, for its item's name. */
const CACHE_AND_BROKER_NAMES: [pattern: RegExp, name: string][] = [
  [/valkey/i, 'Valkey'],
  [/redis/i, 'Redis'],
  [/memcached/i, 'Memcached'],
  [/rabbitmq|amqp/i, 'RabbitMQ'],
  [/kafka/i, 'Kafka'],
  [/rocketmq/i, 'RocketMQ'],
  [/mqtt/i, 'MQTT'],
];

function applyDefaults(fields: RecognizedFields, type: ItemType, snippet: string, language: Language): void {
  const fill = (key: string, value: string) => {
    if (!has(fields, key)) fields[key] = value;
  };
  if (type === 'database') fill('dbType', DATABASE_TYPE_BY_PORT[Number(fields.port)] ?? 'mysql');
  const address = firstAddress(fields);
  const host = text(fields, 'host') || (address ? hostOf(address) : '');
  const path = address ? pathOf(address) : '';
  const word = fallbackWord(type, language);
  const config = fallbackWord('config', language);
  if (!has(fields, 'name')) {
    const names: Record<ItemType, () => string> = {
      database: () => {
        const product = isCacheOrBroker(fields, snippet) ? CACHE_AND_BROKER_NAMES.find(([pattern]) => pattern.test(snippet))?.[1] : undefined;
        return product ? `${product} ${host || word}` : `${text(fields, 'dbType').toUpperCase()} ${text(fields, 'database') || host || word}`;
      },
      panel: () => `${word} ${host || path || config}`,
      server: () => `${word} ${host || config}`,
      website: () => `${word} ${host || path || config}`,
      account: () => `${word} ${text(fields, 'systemName') || host || config}`,
      apikey: () => text(fields, 'provider') || word,
      aiprovider: () => text(fields, 'provider') || word,
      platform: () => text(fields, 'provider') || (MAIL_WORDS.test(snippet) ? `SMTP ${host}`.trim() : word),
      devaccess: () => text(fields, 'provider') || host || recognitionText(`typeLabels.${type}`, {}, language),
    };
    fields.name = names[type]();
  }
  if (!has(fields, 'url') && (has(fields, 'loginUrl') || has(fields, 'consoleUrl'))) fields.url = text(fields, 'loginUrl') || text(fields, 'consoleUrl');
  const url = text(fields, 'url');
  if (type === 'account' && !has(fields, 'loginUrl') && url) fields.loginUrl = url;
  if (type === 'platform' && !has(fields, 'consoleUrl') && url) fields.consoleUrl = url;
  if ((type === 'database' || type === 'server' || type === 'panel') && !has(fields, 'host') && url && hostOf(url)) fields.host = hostOf(url);
  if ((type === 'database' || type === 'server') && !has(fields, 'port') && url && portOf(url) !== undefined) fields.port = portOf(url)!;

  if (type === 'server') {
    fill('serverType', 'ssh');
    fill('authType', has(fields, 'privateKey') ? 'key' : 'password');
  }
  if (type === 'panel') fill('panelType', 'bt');
  if (type === 'account') fill('accountType', 'backend');
  if (type === 'website') fill('websiteType', 'production');
}

const NOTE_MIN_LENGTH = 8;
const NOTE_LEFTOVER_LINES = 4;

/**
 * Recognises a pasted snippet: its fields, the suggested type and its
 * confidence, up to four candidate types, warnings and the lines nothing
 * used. Null when the text holds nothing structured (prose, stack traces,
 * SQL, log lines, or nothing at all).
 */
export function recognize(input: string, language: Language = readLanguage()): RecognitionResult | null {
  const normalized = normalizeInput(input);
  if (!normalized) return null;
  const skip = linesToSkip(normalized);
  const table = extractTable(normalized, skip);
  // A table's header row read as "key value" would give junk ("服务商 密钥": provider 密钥).
  const tableLines = new Set([...skip, ...table.flatMap((claim) => claim.lineNumbers)]);
  const found = [
    ...extractPrivateKey(normalized),
    ...extractJson(normalized),
    ...table,
    ...extractSsh(normalized, skip),
    ...extractKeyValues(normalized, tableLines),
    ...extractConnectionStrings(normalized, skip),
    ...extractTokens(normalized, skip),
  ];
  const merged = mergeEvidence(found, language);
  const { fields } = merged;
  if (!GATE_FIELDS.some((key) => has(fields, key))) return null;

  const ranking = rankTypes(fields, found, normalized.rawText, language);
  const leftoverLines = normalized.lines.filter((_, index) => !merged.usedLines.has(index));
  const leftovers = leftoverLines.slice(0, NOTE_LEFTOVER_LINES).join('\n');
  if (!has(fields, 'note')) {
    if (leftovers) fields.note = leftovers;
  } else if (text(fields, 'note').length < NOTE_MIN_LENGTH && leftovers) {
    fields.note = `${text(fields, 'note')}\n${leftovers}`.trim();
  }
  const suggestedType = ranking.candidates[0]!.type;
  applyDefaults(fields, suggestedType, withoutSecrets(normalized.rawText, fields), language);
  return {
    suggestedType,
    confidence: ranking.candidates[0]!.confidence,
    reason: ranking.reason,
    fields,
    writtenKeys: merged.writtenKeys,
    previewFields: merged.previewFields,
    leftoverLines,
    rawText: normalized.rawText,
    candidates: ranking.candidates,
    warnings: [...merged.warnings, ...ranking.warnings],
  };
}
