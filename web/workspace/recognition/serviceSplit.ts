// Snippets that hold several services: a framework's .env with a database, a
// cache and a mail server; an SSH config with several hosts; a YAML file with
// a block per service. Each service becomes a snippet of its own, made of its
// lines as written, so that it can be recognised and added as its own item.
import { isServiceConnection } from './evidence';
import { splitKeyValue, yamlBlocks } from './extractors';
import type { RecognitionInput } from './recognitionTypes';
import { isJsonDocument } from './recognize';
import { normalizeInput } from './textRules';

export interface ServiceSnippet {
  /** What tells the service apart in the snippet: a key prefix ("REDIS"), a YAML block ("spring.redis") or an SSH host alias; empty for the rest. */
  label: string;
  text: string;
  /** The lines of the snippet that belong to no service (an application's own settings, say). */
  rest?: true;
}

/** A service by the numbers of its lines in the normalised input. */
interface ServiceLines {
  label: string;
  lines: number[];
}

/** Prefixes of a framework's own settings, not of a service ("APP_KEY", "LOG_LEVEL", Laravel's "CACHE_STORE"). */
const APPLICATION_PREFIXES = new Set([
  'APP',
  'NODE',
  'VITE',
  'NEXT',
  'NUXT',
  'REACT',
  'LOG',
  'SESSION',
  'QUEUE',
  'BROADCAST',
  'FILESYSTEM',
  'CACHE',
  'DEBUG',
  'BCRYPT',
]);
/** libpq's own variable names, which have no "_" after the prefix. */
const LIBPQ_KEY = /^PG(?:HOST|HOSTADDR|PORT|USER|PASSWORD|DATABASE|SSLMODE)$/i;

/** The service a key belongs to: its first word in upper case ("DB" for "DATABASE_URL" too), or none for a one-word key. */
function servicePrefix(key: string): string | undefined {
  if (LIBPQ_KEY.test(key)) return 'PG';
  const words = key.split(/[_.-]+/).filter(Boolean);
  if (words.length < 2) return undefined;
  const first = words[0]!.toUpperCase();
  return first === 'DATABASE' ? 'DB' : first;
}

/** A value that only points at another variable ("${PUSHER_APP_KEY}") tells nothing about a service. */
const REFERENCE = /^["']?\$\{?\w+\}?["']?$/;

function lineText(input: RecognitionInput, index: number): string {
  return `${' '.repeat(input.indents[index] ?? 0)}${input.lines[index]}`;
}

/** Groups of lines by the prefix of their keys; a group counts with two keys, or one holding a connection. */
function byKeyPrefix(input: RecognitionInput, lineNumbers: number[], head: number[], labelOf: (prefix: string) => string): ServiceLines[] {
  const groups = new Map<string, number[]>();
  const connections = new Set<string>();
  for (const index of lineNumbers) {
    const pair = splitKeyValue(input.lines[index]!);
    if (!pair?.separated || REFERENCE.test(pair.value.trim())) continue;
    const prefix = servicePrefix(pair.key.replace(/^export\s+/, ''));
    if (!prefix || APPLICATION_PREFIXES.has(prefix)) continue;
    groups.set(prefix, [...(groups.get(prefix) ?? []), index]);
    if (isServiceConnection(pair.value.trim().replace(/^(["'])(.*)\1$/, '$2'))) connections.add(prefix);
  }
  return [...groups]
    .filter(([prefix, lines]) => lines.length >= 2 || connections.has(prefix))
    .map(([prefix, lines]) => ({ label: labelOf(prefix), lines: [...head, ...lines] }));
}

/** One snippet per "Host" block of an SSH config. */
function bySshHost(input: RecognitionInput): ServiceLines[] {
  const starts = input.lines.flatMap((line, index) => (/^Host\s+\S/i.test(line) ? [index] : []));
  if (starts.length < 2) return [];
  return starts.map((start, position) => {
    const end = starts[position + 1] ?? input.lines.length;
    return { label: input.lines[start]!.replace(/^Host\s+/i, ''), lines: Array.from({ length: end - start }, (_, offset) => start + offset) };
  });
}

/**
 * One snippet per YAML block of settings (the leaf lines under one parent,
 * with the lines of their blocks above them), and within a block, or in
 * flat text, one per key prefix.
 */
function byBlockAndPrefix(input: RecognitionInput): ServiceLines[] {
  const blocks = yamlBlocks(input, new Set());
  const parentLines = new Set(blocks.flatMap((block) => block.parentLines));
  const leaves = new Map<string, { head: number[]; lines: number[] }>();
  input.lines.forEach((_, index) => {
    if (parentLines.has(index)) return;
    const { parents, parentLines: head } = blocks[index]!;
    const key = parents.join('.');
    const group = leaves.get(key) ?? { head, lines: [] };
    group.lines.push(index);
    leaves.set(key, group);
  });
  return [...leaves].flatMap(([path, { head, lines }]) => {
    const prefixed = byKeyPrefix(input, lines, head, (prefix) => (path ? `${path}.${prefix}` : prefix));
    if (prefixed.length >= 2 || !path || lines.length < 2) return prefixed;
    return [{ label: path, lines: [...head, ...lines] }];
  });
}

/** A comment line of a .env, YAML or SSH config file: no value of its own. */
const COMMENT_LINE = /^(?:#|\/\/|;)/;

/**
 * The services of a snippet, when it holds two or more; else none. The
 * lines no service took, other than comments, follow as one more snippet
 * marked `rest`: nothing of the paste is left out.
 */
export function splitServices(text: string): ServiceSnippet[] {
  const input = normalizeInput(text);
  // A JSON document is one record: its keys are read together.
  if (!input || isJsonDocument(input)) return [];
  const hosts = bySshHost(input);
  const services = hosts.length >= 2 ? hosts : byBlockAndPrefix(input);
  if (services.length < 2) return [];
  const snippet = (lines: number[]) => lines.map((index) => lineText(input, index)).join('\n');
  const taken = new Set(services.flatMap((service) => service.lines));
  const rest = input.lines.flatMap((line, index) => (taken.has(index) || COMMENT_LINE.test(line) ? [] : [index]));
  return [
    ...services.map((service) => ({ label: service.label, text: snippet(service.lines) })),
    ...(rest.length > 0 ? [{ label: '', text: snippet(rest), rest: true as const }] : []),
  ];
}
