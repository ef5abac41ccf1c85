// Lines that are not configuration however they look: sentences, stack
// traces, SQL statements and log lines. The extractors skip them, so a paste
// made only of them recognises as nothing, and they end up among the
// leftover lines of a paste that mixes them with configuration.

const STACK_TRACE_LINES: RegExp[] = [
  /^at\s+(?:async\s+)?\S.*(?:\(.*\)|:\d+(?::\d+)?\)?)$/,
  /^Traceback \(most recent call last\)/,
  /^File "[^"]+", line \d+/,
  /^Caused by:/i,
  /^Exception in thread\b/,
  /^\.\.\. \d+ (?:more|common frames omitted)$/,
  /^(?:[\w$]+\.)*[\w$]*(?:Error|Exception|Throwable|Panic)(?:\s*:|$)/,
  /^goroutine \d+ \[/,
  /^panic: /,
  /^#\d+\s+0x[0-9a-f]+/i,
];

const SQL_STATEMENT_START =
  /^(?:select\s|insert\s+into\s|update\s+\S+\s+set\s|delete\s+from\s|create\s+(?:or\s+replace\s+)?(?:table|user|database|schema|index|view|role|function|procedure)\s|alter\s+(?:table|user|database|role)\s|drop\s+(?:table|database|user|schema|index|view|role)\s|grant\s|revoke\s|truncate\s|with\s+\w+\s+as\s*\(|merge\s+into\s|replace\s+into\s|set\s+password\s)/i;

const LOG_LINES: RegExp[] = [
  /^\[?\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}/,
  /^\[?\d{4}\/\d{2}\/\d{2} \d{2}:\d{2}/,
  /^\[?\d{2}:\d{2}:\d{2}(?:[.,]\d+)?\]?\s/,
  /^[A-Z][a-z]{2}\s+\d{1,2}\s\d{2}:\d{2}:\d{2}\s/,
  /^\[?(?:TRACE|DEBUG|INFO|NOTICE|WARN|WARNING|ERROR|ERR|FATAL|CRITICAL|CRIT)\]?[\s:|-]/,
  /^\d{1,3}(?:\.\d{1,3}){3} - \S+ \[/,
];
const LOGFMT_KEY = /(?:^|\s)(?:level|lvl|severity|msg|ts|time|caller|logger)=/;

function isLogfmt(line: string): boolean {
  return LOGFMT_KEY.test(line) && (line.match(/(?:^|\s)[\w.-]+=/g)?.length ?? 0) >= 3;
}

const FUNCTION_WORDS = /\b(?:the|a|an|to|is|are|was|were|be|for|of|and|or|please|we|i|it|this|that|with|will|should|can|not)\b/i;

/**
 * A sentence: six words or more with no key separator near its start and
 * the shape of prose (a function word or sentence punctuation), or a
 * Chinese sentence ending in its punctuation without a key separator.
 */
function isProse(line: string): boolean {
  if (/[=|\t]/.test(line)) return false;
  const separator = line.search(/[:：]/);
  const head = separator >= 0 ? line.slice(0, separator) : line;
  if (separator >= 0 && head.trim().split(/\s+/).length < 4) return false;
  const words = line.split(/\s+/).filter((word) => /\p{L}/u.test(word));
  if (words.length >= 6 && (FUNCTION_WORDS.test(line) || /[.!?,;]$/.test(line))) return true;
  return separator < 0 && /[。！？]$/.test(line) && /[\u4e00-\u9fa5]{6,}/.test(line);
}

function isStackTraceLine(line: string): boolean {
  return STACK_TRACE_LINES.some((pattern) => pattern.test(line));
}

function isLogLine(line: string): boolean {
  return LOG_LINES.some((pattern) => pattern.test(line)) || isLogfmt(line);
}

/** The numbers of the lines that are not configuration. */
export function noiseLines(lines: readonly string[]): Set<number> {
  const noise = new Set<number>();
  let inStatement = false;
  lines.forEach((line, index) => {
    if (inStatement || SQL_STATEMENT_START.test(line)) {
      noise.add(index);
      inStatement = !line.endsWith(';');
      return;
    }
    // The source line a Python traceback quotes after each "File …, line N".
    const quotedSource = index > 0 && /^File "[^"]+", line \d+/.test(lines[index - 1]!);
    if (quotedSource || isStackTraceLine(line) || isLogLine(line) || isProse(line)) noise.add(index);
  });
  return noise;
}

const LOG_LEVEL_KEYS = ['level', 'severity', 'lvl', 'levelname', 'loglevel'];
const LOG_MESSAGE_KEYS = ['msg', 'message'];
const LOG_TIME_KEYS = ['time', 'timestamp', 'ts', '@timestamp', 'datetime'];

/** A JSON object that is a structured log record rather than configuration. */
export function isLogRecord(record: Record<string, unknown>): boolean {
  const keys = new Set(Object.keys(record).map((key) => key.toLowerCase()));
  const has = (names: string[]) => names.some((name) => keys.has(name));
  return has(LOG_LEVEL_KEYS) || (has(LOG_MESSAGE_KEYS) && has(LOG_TIME_KEYS));
}
