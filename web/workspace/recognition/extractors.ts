// The extractors. Each reads the input and emits evidence; none changes it.
// Lines in `skip` (sentences, traces, logs, SQL, the lines of a private key)
// are left to the ones that own them.
import { connectionEvidence, evidence, fieldEvidence, isServiceConnection, metadataEvidence, type FieldContext } from './evidence';
import { resolveAlias, resolveEnvKey, resolveTypeFieldKey } from './fieldKeys';
import { databaseTypeIn, normalizeTypeField, platformProviderNamed } from './keywordTables';
import { isLogRecord } from './noiseLines';
import type { Evidence, RecognitionInput } from './recognitionTypes';
import { cleanValue, foldKey, isHostLike, isUrlLike, portNumber } from './textRules';
import { parseConnection } from './connectionStrings';

const PEM_BEGIN = /^-{5}BEGIN (?:[A-Z0-9]+ )*PRIVATE KEY-{5}$/;
const PEM_END = /^-{5}END (?:[A-Z0-9]+ )*PRIVATE KEY-{5}$/;

/** The line numbers of the first PEM private key, begin to end marker (or the last line). */
export function privateKeyLines(input: RecognitionInput): number[] {
  const begin = input.lines.findIndex((line) => PEM_BEGIN.test(line));
  if (begin < 0) return [];
  let end = input.lines.findIndex((line, index) => index > begin && PEM_END.test(line));
  if (end < 0) end = input.lines.length - 1;
  return Array.from({ length: end - begin + 1 }, (_, offset) => begin + offset);
}

export function extractPrivateKey(input: RecognitionInput): Evidence[] {
  const lineNumbers = privateKeyLines(input);
  if (lineNumbers.length === 0) return [];
  const value = lineNumbers.map((index) => input.lines[index]).join('\n');
  const claim = (field: string, claimed: string, priority: number, confidence: number) =>
    evidence({ field, value: claimed, source: 'privateKey', priority, confidence, extractor: 'private-key', lineNumbers });
  return [claim('privateKey', value, 98, 98), claim('authType', 'key', 98, 95), claim('serverType', 'ssh', 92, 90)];
}

function jsonText(value: unknown): string {
  return typeof value === 'string' ? value : typeof value === 'object' ? JSON.stringify(value) : String(value);
}

/** Keys and values of an object, nested objects flattened one level with "_". */
function flattenTwoLevels(record: Record<string, unknown>): [string, unknown][] {
  return Object.entries(record).flatMap(([key, value]) =>
    typeof value === 'object' && value !== null && !Array.isArray(value)
      ? Object.entries(value).map(([inner, innerValue]): [string, unknown] => [`${key}_${inner}`, innerValue])
      : [[key, value] as [string, unknown]],
  );
}

export function extractJson(input: RecognitionInput): Evidence[] {
  const text = input.rawText.replace(/^```[\w-]*\n/, '').replace(/\n```$/, '');
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return [];
  if (isLogRecord(parsed as Record<string, unknown>)) return [];
  const lineNumbers = input.lines.map((_, index) => index);
  const serviceAccount = serviceAccountEvidence(parsed as Record<string, unknown>, text, lineNumbers);
  if (serviceAccount) return serviceAccount;
  const context: FieldContext = {
    source: 'json',
    priority: 93,
    confidence: 90,
    extractor: 'json',
    connectionExtractor: 'json.connection',
    connectionPriority: 94,
    lineNumbers,
  };
  const found: Evidence[] = [];
  for (const [key, raw] of flattenTwoLevels(parsed as Record<string, unknown>)) {
    if (raw === null || raw === undefined) continue;
    const value = jsonText(raw);
    if (!value.trim()) continue;
    const field = resolveEnvKey(key) ?? resolveAlias(key);
    const databaseKind = DATABASE_KIND_KEYS.has(foldKey(key)) ? databaseTypeIn(foldKey(value)) : undefined;
    if (databaseKind) found.push(evidence({ field: 'dbType', value: databaseKind, source: 'json', extractor: 'json', lineNumbers, rawKey: key, rawValue: value }));
    else if (field) found.push(...fieldEvidence(field, key, value, context));
    else if (isServiceConnection(value)) found.push(...connectionEvidence(value, { ...context, priority: 94, extractor: 'json.connection', includeUrl: false }));
    else found.push(metadataEvidence(key, value, { source: 'json', extractor: 'json', lineNumbers, priority: 25 }));
  }
  return found;
}

/**
 * A cloud service account's key file: the whole file is the credential (its
 * private key signs for the account), kept as one secret value of a cloud
 * platform item rather than taken apart into an id and a key.
 */
function serviceAccountEvidence(record: Record<string, unknown>, text: string, lineNumbers: number[]): Evidence[] | null {
  if (record.type !== 'service_account' || typeof record.private_key !== 'string') return null;
  const context = { source: 'json' as const, extractor: 'json' as const, lineNumbers, priority: 96 };
  const claim = (field: string, value: string) => evidence({ ...context, field, value, confidence: 95 });
  const projectId = typeof record.project_id === 'string' ? record.project_id : '';
  return [
    claim('provider', 'gcp'),
    claim('platformType', 'cloud'),
    ...(projectId ? [claim('name', projectId), metadataEvidence('projectId', projectId, context)] : []),
    metadataEvidence('serviceAccountJson', text, context),
  ];
}

const KEY_VALUE_LINE = /^[^|=\t:：]{1,40}\s*[:=：]\s*\S/;

function isKeyValueLine(line: string): boolean {
  return !isUrlLike(line) && KEY_VALUE_LINE.test(line);
}

const SSH_CONFIG_LINE = /^(hostname|host|user|port|identityfile)\s+(\S.*)$/i;
const SSH_COMMAND = /^ssh\s+\S/;
const MARKDOWN_RULE = /^\|?[\s:-]*-[\s:|-]*$/;

function splitCells(line: string): string[] {
  if (line.includes('\t')) return line.split('\t').map((cell) => cell.trim());
  const barred = line
    .split('|')
    .map((cell) => cell.trim())
    .filter(Boolean);
  if (barred.length >= 2) return barred;
  if ((line.match(/,/g)?.length ?? 0) >= 2 && !line.includes('://')) return line.split(',').map((cell) => cell.trim());
  if (/\s{2,}/.test(line)) return line.split(/\s{2,}/).map((cell) => cell.trim());
  const tokens = line.split(' ').filter(Boolean);
  if (tokens.length >= 2 && tokens.length <= 6 && !line.includes('://')) {
    const ideographTokens = tokens.filter((token) => /^[\u4e00-\u9fa5]{2,}$/.test(token)).length;
    if (ideographTokens <= 1 || tokens.length <= 3) return tokens;
  }
  return [line];
}

/** A header row and the value row under it (a Markdown rule row between them is passed over). */
export function extractTable(input: RecognitionInput, skip: ReadonlySet<number>): Evidence[] {
  const { lines } = input;
  const usable = (index: number) =>
    index < lines.length && !skip.has(index) && !isKeyValueLine(lines[index]!) && !SSH_CONFIG_LINE.test(lines[index]!);
  const found: Evidence[] = [];
  for (let header = 0; header < lines.length - 1; header++) {
    const ruled = MARKDOWN_RULE.test(lines[header + 1]!);
    const valueRow = ruled ? header + 2 : header + 1;
    if (!usable(header) || !usable(valueRow) || MARKDOWN_RULE.test(lines[header]!)) continue;
    const headers = splitCells(lines[header]!);
    const values = splitCells(lines[valueRow]!);
    if (headers.length < 2 || headers.length !== values.length) continue;
    const resolved = headers
      .map((cell, column) => ({ cell, field: resolveAlias(cell), value: values[column]! }))
      .filter((entry): entry is { cell: string; field: string; value: string } => Boolean(entry.field && entry.value));
    if (resolved.length < 2) continue;
    const context: FieldContext = {
      source: 'header',
      priority: 100,
      confidence: 94,
      extractor: 'table',
      connectionExtractor: 'table.connection',
      connectionPriority: 98,
      lineNumbers: ruled ? [header, header + 1, valueRow] : [header, valueRow],
    };
    for (const entry of resolved) found.push(...fieldEvidence(entry.field, entry.cell, entry.value, context));
  }
  return found;
}

const SSH_OPTIONS_WITH_ARGUMENT = new Set('BbcDEeFIiJLlmOoPpQRSWw'.split(''));

interface SshCommand {
  host: string;
  port?: number;
  username?: string;
  identity?: string;
}

/**
 * "ssh [options] [user@]host [options] [command]", and "ssh://user@host:port";
 * options may follow the destination, the first other word after it starts
 * the remote command.
 */
function parseSshCommand(line: string): SshCommand | null {
  const tokens = line.split(/\s+/).slice(1);
  const command: Partial<SshCommand> = {};
  for (let index = 0; index < tokens.length; index++) {
    const token = tokens[index]!;
    if (token.startsWith('-') && token.length > 1) {
      const option = token[1]!;
      if (!SSH_OPTIONS_WITH_ARGUMENT.has(option)) continue;
      const argument = token.length > 2 ? token.slice(2) : tokens[++index];
      if (argument === undefined) return null;
      if (option === 'p') command.port = portNumber(argument);
      if (option === 'l') command.username ??= argument;
      if (option === 'i') command.identity = argument;
      continue;
    }
    if (command.host !== undefined) break;
    const address = /^(?:ssh:\/\/)?(?:([^@\s]+)@)?(\[[^\]]+\]|[^:\s/@]+)(?::(\d{1,5}))?\/?$/.exec(token);
    if (!address) return null;
    if (address[1]) command.username = address[1];
    command.host = address[2]!.replace(/^\[|\]$/g, '');
    if (address[3]) command.port ??= Number(address[3]);
  }
  return command.host === undefined ? null : (command as SshCommand);
}

export function extractSsh(input: RecognitionInput, skip: ReadonlySet<number>): Evidence[] {
  const found: Evidence[] = [];
  const claim = (field: string, value: string | number, confidence: number, lineNumbers: number[], extractor: 'ssh' | 'ssh.command' = 'ssh') =>
    evidence({ field, value, source: 'ssh', priority: 95, confidence, extractor, lineNumbers });
  input.lines.forEach((line, index) => {
    if (skip.has(index)) return;
    if (SSH_COMMAND.test(line)) {
      const command = parseSshCommand(line);
      if (!command) return;
      const lines = [index];
      found.push(claim('host', command.host, 94, lines, 'ssh.command'));
      if (command.port !== undefined) found.push(claim('port', command.port, 94, lines, 'ssh.command'));
      if (command.username) found.push(claim('username', command.username, 94, lines, 'ssh.command'));
      if (command.identity) {
        found.push(claim('privateKey', command.identity, 82, lines, 'ssh.command'));
        found.push(claim('authType', 'key', 90, lines, 'ssh.command'));
      }
      return;
    }
    const match = SSH_CONFIG_LINE.exec(line);
    if (!match) return;
    const keyword = match[1]!.toLowerCase();
    const value = cleanValue(match[2]!);
    if (!value) return;
    const lines = [index];
    if (keyword === 'host') found.push(claim(isHostLike(value) || isUrlLike(value) ? 'host' : 'name', value, 92, lines));
    else if (keyword === 'hostname') found.push(claim('host', value, 94, lines));
    else if (keyword === 'user') found.push(claim('username', value, 94, lines));
    else if (keyword === 'port') {
      const port = portNumber(value);
      if (port !== undefined) found.push(claim('port', port, 94, lines));
    } else {
      found.push(claim('privateKey', value, 82, lines));
      found.push(claim('authType', 'key', 90, lines));
    }
  });
  if (found.length > 0) found.push(evidence({ field: 'serverType', value: 'ssh', source: 'ssh', priority: 90, confidence: 88, extractor: 'ssh', lineNumbers: [] }));
  return found;
}

interface KeyValue {
  key: string;
  value: string;
  /** Written with a separator (":", "=", "：", "|") rather than white space. */
  separated: boolean;
}

/** A key without a shell's "export" and without the quotes YAML allows around it. */
function bareKey(key: string): string {
  return key
    .trim()
    .replace(/^export\s+/, '')
    .replace(/^(["'])(.*)\1$/, '$2');
}

/**
 * The key and value of a line. A separator before any "|" decides
 * ("DB_PASSWORD=p|ss" keeps its whole password), else a "key | value" row;
 * a value may span lines (a quoted value joined when the paste was read).
 */
export function splitKeyValue(line: string): KeyValue | null {
  const separated = /^([^|=\t:：]{1,40}?)\s*[:=：]\s*([\s\S]*)$/.exec(line);
  if (separated) return { key: bareKey(separated[1]!), value: separated[2]!, separated: true };
  const barred = /^([^|]+?)\s*\|\s*([\s\S]+)$/.exec(line);
  if (barred) return { key: barred[1]!.trim(), value: barred[2]!, separated: true };
  // "password hunter2": a single word after the key, so that a sentence starting with a field name is no value.
  const spaced = /^([^\s:=：]+)\s+(\S+)$/.exec(line);
  return spaced ? { key: spaced[1]!, value: spaced[2]!, separated: false } : null;
}

/** Keys whose value names the kind of database ("DB_CONNECTION=pgsql", Rails' "adapter", Django's "ENGINE"), when it names a known one. */
const DATABASE_KIND_KEYS = new Set(['dbconnection', 'dbengine', 'dbdriver', 'databaseengine', 'databasedriver', 'databasetype', 'adapter', 'engine', 'dialect']);

/** The field a key names, read in its YAML block: "name" under "database:" is the database's name. */
function resolveKey(key: string, parent: string | undefined): { field: string; source: 'env' | 'kv'; typeField: boolean } | undefined {
  const env = (parent !== undefined ? resolveEnvKey(`${parent}_${key}`) : undefined) ?? resolveEnvKey(key);
  if (env) return { field: env, source: 'env', typeField: false };
  const typeField = resolveTypeFieldKey(key);
  if (typeField) return { field: typeField, source: 'kv', typeField: true };
  const alias = resolveAlias(key);
  return alias ? { field: alias, source: 'kv', typeField: false } : undefined;
}

/** Where pairs may start on a "label: value label: value" line: a key and ":" at the start or after a space or comma. */
const LABEL_START = /(?:^|[\s,，;；])([^\s:=：,，;；|"']{1,24})\s*[:：]/g;

/** One "key=value" of a line made of them: the value bare, or quoted (with backslash escapes inside). */
const ASSIGNMENT = /\s*([A-Za-z_][\w.-]{0,39})=("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'|[^\s"']*)(?=\s|$)/y;

/**
 * The pairs of a line made only of "key=value" words, at least two of whose
 * keys name a field ("host=db port=5432 dbname=app user=app password=…",
 * libpq's connection string); null for any other line.
 */
function assignmentsOnLine(line: string): KeyValue[] | null {
  const pairs: KeyValue[] = [];
  ASSIGNMENT.lastIndex = 0;
  while (ASSIGNMENT.lastIndex < line.length) {
    const at = ASSIGNMENT.lastIndex;
    const match = ASSIGNMENT.exec(line);
    if (!match || match[0].length === 0) return at > 0 && !line.slice(at).trim() ? pairs : null;
    pairs.push({ key: match[1]!, value: match[2]!, separated: true });
  }
  return pairs.length >= 2 && pairs.filter((pair) => resolveKey(pair.key, undefined)).length >= 2 ? pairs : null;
}

/**
 * The pairs of a line. Several "label: value" pairs on one line
 * ("账号：admin 密码：…") are split where a key that names a field starts,
 * and so is a line of "key=value" words that name fields; anything else is
 * one pair. Other lines of "KEY=value" are never split: their values may
 * hold words and colons of their own.
 */
function pairsOnLine(line: string): KeyValue[] {
  const first = splitKeyValue(line);
  const assignments = /^[^:：]*=/.test(line) ? assignmentsOnLine(line) : null;
  if (assignments) return assignments;
  if (!first?.separated || /^[^:：]*=/.test(line)) return first ? [first] : [];
  const starts = [...line.matchAll(LABEL_START)]
    .map((match) => ({ key: match[1]!, at: match.index! + match[0].indexOf(match[1]!) }))
    .filter((start, position) => position === 0 || resolveKey(start.key, undefined) !== undefined);
  if (starts.length < 2 || starts[0]!.at !== 0 || !resolveKey(starts[0]!.key, undefined)) return [first];
  return starts.flatMap((start, position) => {
    const segment = line.slice(start.at, starts[position + 1]?.at ?? line.length).replace(/[\s,，;；]+$/, '');
    const pair = splitKeyValue(segment);
    return pair ? [pair] : [];
  });
}

export interface YamlBlock {
  /** The keys of the blocks a line sits in, outermost first. */
  parents: string[];
  /** The line numbers of those blocks' own lines. */
  parentLines: number[];
}

/**
 * The YAML blocks of each line: a "key:" line without a value opens a block
 * for the more indented lines after it.
 */
export function yamlBlocks(input: RecognitionInput, skip: ReadonlySet<number>): YamlBlock[] {
  const stack: { indent: number; key: string; line: number }[] = [];
  return input.lines.map((line, index) => {
    const indent = input.indents[index] ?? 0;
    while (stack.length > 0 && stack.at(-1)!.indent >= indent) stack.pop();
    const block = { parents: stack.map((entry) => entry.key), parentLines: stack.map((entry) => entry.line) };
    const opener = /^(["']?)([^\s:"'|=]{1,40})\1\s*:$/.exec(line);
    if (opener && !skip.has(index) && (input.indents[index + 1] ?? -1) > indent) stack.push({ indent, key: opener[2]!, line: index });
    return block;
  });
}

/** Whether a line reads as a pair whose key names a field (so it is no value of the line before). */
function isFieldLine(line: string): boolean {
  const pair = splitKeyValue(line);
  return Boolean(pair?.separated && resolveKey(pair.key, undefined));
}

export function extractKeyValues(input: RecognitionInput, skip: ReadonlySet<number>): Evidence[] {
  const found: Evidence[] = [];
  const blocks = yamlBlocks(input, skip);
  const taken = new Set<number>();
  input.lines.forEach((line, index) => {
    if (skip.has(index) || taken.has(index) || isUrlLike(line) || SSH_CONFIG_LINE.test(line) || SSH_COMMAND.test(line)) return;
    // A whole "Server=…;Database=…;Password=…" line is a connection string, left to that extractor.
    if (parseConnection(line)) return;
    const { parents, parentLines } = blocks[index]!;
    for (const pair of pairsOnLine(line)) {
      const lineNumbers = [...parentLines, index];
      let value = cleanValue(pair.value);
      const resolved = resolveKey(pair.key, parents.at(-1));
      // "password:" with the password on the next line.
      const next = index + 1;
      if (!value.trim() && resolved && pair.separated && next < input.lines.length && !skip.has(next) && !isFieldLine(input.lines[next]!)) {
        if ((input.indents[next] ?? 0) <= (input.indents[index] ?? 0) || !/:$/.test(line)) {
          value = input.lines[next]!;
          taken.add(next);
          lineNumbers.push(next);
        }
      }
      if (!value.trim()) continue;
      found.push(...pairEvidence(pair, value, resolved, [...parents, pair.key].join('.'), lineNumbers));
    }
  });
  return found;
}

/** The evidence of one written pair, under its field or as metadata named by its key as written. */
function pairEvidence(
  pair: KeyValue,
  value: string,
  resolved: ReturnType<typeof resolveKey>,
  writtenKey: string,
  lineNumbers: number[],
): Evidence[] {
  if (!pair.separated && !resolved) return [];
  const source = resolved?.source ?? 'kv';
  const context: FieldContext = {
    source,
    priority: source === 'env' ? 93 : 92,
    confidence: source === 'env' ? 90 : 88,
    extractor: 'key-value',
    connectionExtractor: 'key-value.connection',
    connectionPriority: 94,
    lineNumbers,
  };
  let field = resolved?.field;
  let claimed = value;
  const bearer = /^bearer\s+(\S+)$/i.exec(value);
  if (foldKey(pair.key) === 'authorization' && bearer) {
    field = 'secret';
    claimed = bearer[1]!;
  }
  const databaseKind = DATABASE_KIND_KEYS.has(foldKey(pair.key)) ? databaseTypeIn(foldKey(value)) : undefined;
  if (databaseKind) return [evidence({ field: 'dbType', value: databaseKind, source, extractor: 'key-value', lineNumbers, rawKey: writtenKey, rawValue: value })];
  if (!field) {
    if (isServiceConnection(value)) return connectionEvidence(value, { ...context, priority: 94, extractor: 'key-value.connection', includeUrl: false });
    return [metadataEvidence(writtenKey, value, { source, extractor: 'key-value', lineNumbers, priority: 20 })];
  }
  if (resolved?.typeField) claimed = normalizeTypeField(field, value);
  return fieldEvidence(field, writtenKey, claimed, context);
}

export function extractConnectionStrings(input: RecognitionInput, skip: ReadonlySet<number>): Evidence[] {
  return input.lines.flatMap((line, index) =>
    skip.has(index)
      ? []
      : connectionEvidence(line, { source: 'conn', priority: 96, extractor: 'connection-string', lineNumbers: [index], includeUrl: false }),
  );
}

/** Credentials recognisable by their shape alone, with the service they belong to. */
const TOKEN_SHAPES: [shape: RegExp, field: string, provider: string][] = [
  [/^sk-ant-[A-Za-z0-9_-]{20,}$/, 'apiKey', 'Anthropic'],
  [/^sk-(?:proj-|svcacct-)?[A-Za-z0-9_-]{20,}$/, 'apiKey', 'OpenAI'],
  [/^(?:AKIA|ASIA)[A-Z0-9]{16}$/, 'key', 'AWS'],
  [/^gh[pousr]_[A-Za-z0-9]{30,}$/, 'secret', 'GitHub'],
  [/^github_pat_[A-Za-z0-9_]{40,}$/, 'secret', 'GitHub'],
  [/^glpat-[A-Za-z0-9_-]{20,}$/, 'secret', 'GitLab'],
  [/^xox[abposr]-[A-Za-z0-9-]{10,}$/, 'secret', 'Slack'],
  [/^[rs]k_(?:live|test)_[A-Za-z0-9]{16,}$/, 'secret', 'Stripe'],
  [/^npm_[A-Za-z0-9]{36}$/, 'secret', 'npm'],
  [/^hf_[A-Za-z0-9]{30,}$/, 'apiKey', 'Hugging Face'],
  [/^AIza[0-9A-Za-z_-]{35}$/, 'apiKey', 'Google'],
];

const SERVICE_ACCOUNT_EMAIL = /^[\w.-]+@[\w-]+\.iam\.gserviceaccount\.com$/i;

/**
 * Lines that are a bare credential of a known shape, or "Bearer" and a token;
 * a known shape after a key only tells the service ("AWS_ACCESS_KEY_ID=AKIA…"
 * is AWS), the key-value extractor takes the value.
 */
export function extractTokens(input: RecognitionInput, skip: ReadonlySet<number>): Evidence[] {
  const found: Evidence[] = [];
  input.lines.forEach((line, index) => {
    if (skip.has(index)) return;
    const claim = (field: string, value: string) =>
      evidence({ field, value, source: 'tokens', confidence: 75, extractor: 'tokens', lineNumbers: [index] });
    const bearer = /^bearer\s+(\S+)$/i.exec(line);
    if (bearer) {
      found.push(claim('secret', bearer[1]!));
      return;
    }
    const bare = TOKEN_SHAPES.find(([pattern]) => pattern.test(line));
    if (bare) {
      found.push(claim(bare[1], line), claim('provider', bare[2]));
      return;
    }
    const pair = splitKeyValue(line);
    const value = pair?.separated ? cleanValue(pair.value) : '';
    // A service account's address: the snippet holds that cloud account's key, as its key file does.
    if (SERVICE_ACCOUNT_EMAIL.test(value)) {
      found.push(claim('provider', 'Google Cloud'), claim('platformType', 'cloud'));
      return;
    }
    const shape = TOKEN_SHAPES.find(([pattern]) => pattern.test(value));
    if (shape) {
      found.push(claim('provider', shape[2]));
      return;
    }
    // "TWILIO_AUTH_TOKEN=…": the key's first word names the platform.
    const platform = pair?.separated ? platformProviderNamed(pair.key.split(/[_-]/)[0]!) : undefined;
    if (platform) found.push(evidence({ field: 'provider', value: platform, source: 'tokens', priority: 65, confidence: 70, extractor: 'tokens', lineNumbers: [index] }));
  });
  return found;
}
