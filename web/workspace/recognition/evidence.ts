// Building evidence: default priorities, connection strings as evidence, and
// a recognised key's value as evidence for its field.
import { OTP_FIELD_KEY } from '../otp/totp';
import { parseConnection } from './connectionStrings';
import { dbTypeOfKey, SECRET_FIELDS } from './fieldKeys';
import type { Evidence, EvidenceSource, ExtractorName } from './recognitionTypes';
import { foldKey, portNumber } from './textRules';

const DEFAULT_PRIORITY: Record<string, number> = {
  header: 100,
  conn: 96,
  privateKey: 95,
  ssh: 95,
  json: 93,
  env: 93,
  kv: 92,
  tokens: 70,
  fallback: 30,
};

export interface EvidenceInput {
  field: string;
  value: string | number;
  source: EvidenceSource;
  extractor: ExtractorName;
  lineNumbers: number[];
  priority?: number;
  confidence?: number;
  metadataKey?: string;
  rawKey?: string;
  rawValue?: string;
}

export function evidence(input: EvidenceInput): Evidence {
  return {
    ...input,
    priority: input.priority ?? DEFAULT_PRIORITY[input.source] ?? 50,
    confidence: input.confidence ?? 80,
  };
}

export function metadataEvidence(
  key: string,
  value: string,
  context: { source: EvidenceSource; extractor: ExtractorName; lineNumbers: number[]; priority: number },
): Evidence {
  return evidence({ ...context, field: 'metadata', metadataKey: key, value, confidence: 35, rawKey: key, rawValue: value });
}

export interface ConnectionContext {
  source: EvidenceSource;
  priority: number;
  extractor: ExtractorName;
  lineNumbers: number[];
  includeUrl: boolean;
}

/**
 * Evidence of a connection string: database fields, SSH fields or a web
 * address, with user name and password as their own fields and the address
 * without them. An address the fields cannot hold whole (several hosts, a
 * service record, options) is kept as the metadata entry "connectionUrl".
 */
export function connectionEvidence(text: string, context: ConnectionContext): Evidence[] {
  const parts = parseConnection(text);
  if (!parts) return [];
  const { source, priority, extractor, lineNumbers } = context;
  const claim = (field: string, value: string | number, confidence: number) =>
    evidence({ field, value, source, priority, confidence, extractor, lineNumbers, rawValue: text });
  const found: Evidence[] = [];
  if (parts.kind === 'database') {
    if (context.includeUrl) found.push(claim('url', parts.address, 86));
    if (parts.dbType) found.push(claim('dbType', parts.dbType, 96));
    if (parts.host) found.push(claim('host', parts.host, 96));
    if (parts.port !== undefined) found.push(claim('port', parts.port, 96));
    if (parts.database) found.push(claim('database', parts.database, 94));
    if (parts.needsAddress) found.push(metadataEvidence('connectionUrl', parts.address, { source, extractor, lineNumbers, priority: 25 }));
  } else if (parts.kind === 'ssh') {
    found.push(claim('serverType', 'ssh', 96));
    if (parts.host) found.push(claim('host', parts.host, 96));
    if (parts.port !== undefined) found.push(claim('port', parts.port, 96));
    if (parts.password) found.push(claim('authType', 'password', 92));
  } else {
    found.push(claim('url', parts.address, 92));
  }
  if (parts.username) found.push(claim('username', parts.username, 94));
  if (parts.password) found.push(claim('password', parts.password, 94));
  return found;
}

/** A text that holds a connection to a database or an SSH server. */
export function isServiceConnection(text: string): boolean {
  const kind = parseConnection(text)?.kind;
  return kind === 'database' || kind === 'ssh';
}

const URL_FIELDS = new Set(['url', 'loginUrl', 'consoleUrl', 'endpoint']);
const OTP_KEY = /totp|otp|2fa|mfa|二次验证|两步验证|双重验证|动态口令/;

/** An otpauth:// address or a base32 seed of at least 16 characters. */
export function isOneTimePasswordSeed(value: string): boolean {
  const compact = value.replace(/\s+/g, '');
  return /^otpauth:\/\//i.test(compact) || /^[A-Z2-7]{16,}=*$/i.test(compact);
}

export interface FieldContext {
  source: EvidenceSource;
  priority: number;
  confidence: number;
  extractor: ExtractorName;
  connectionExtractor: ExtractorName;
  connectionPriority: number;
  lineNumbers: number[];
}

/**
 * Evidence that the field a key names holds the value. A port must be a
 * number. A connection string is taken apart into its fields instead of
 * landing whole in one; an address keeps no credentials. A one-time password
 * seed under an MFA or OTP key is kept as a secret, not as a note.
 */
export function fieldEvidence(field: string, rawKey: string, value: string, context: FieldContext): Evidence[] {
  const { source, priority, confidence, extractor, lineNumbers } = context;
  const connection = { source, priority: context.connectionPriority, extractor: context.connectionExtractor, lineNumbers, includeUrl: true };
  const claim = (target: string, claimed: string | number) =>
    evidence({ field: target, value: claimed, source, priority, confidence, extractor, lineNumbers, rawKey, rawValue: value });

  if (field === 'port') {
    const port = portNumber(value);
    return port === undefined ? [] : [claim('port', port)];
  }
  // A sender is an address; "MAIL_FROM_NAME" and the like stay as written.
  if (field === 'fromEmail' && !value.includes('@')) return [metadataEvidence(rawKey, value, { source, extractor, lineNumbers, priority: 20 })];
  // A YAML key is written with its blocks ("environment.POSTGRES_USER"); its own name tells the kind.
  const ownKey = rawKey.split('.').at(-1)!;
  if (OTP_KEY.test(foldKey(ownKey)) && isOneTimePasswordSeed(value)) return [claim(OTP_FIELD_KEY, value)];
  const found: Evidence[] = [];
  if (URL_FIELDS.has(field)) {
    const parts = parseConnection(value);
    found.push(claim(field, parts && (parts.username || parts.password) ? parts.address : value));
    found.push(...connectionEvidence(value, connection).filter((claimed) => claimed.field !== field || claimed.value !== found[0]!.value));
  } else if (!SECRET_FIELDS.has(field) && isServiceConnection(value)) {
    found.push(...connectionEvidence(value, connection));
  } else {
    found.push(claim(field, value));
  }
  const dbType = dbTypeOfKey(ownKey, field);
  // Told by the key's prefix, not written: no key of its own to be kept under.
  if (dbType) found.push(evidence({ field: 'dbType', value: dbType, source, priority: 60, confidence: 70, extractor, lineNumbers }));
  return found;
}
