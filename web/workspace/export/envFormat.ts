// Environment files: variable names and values written so that .env readers
// give back exactly the value that was written.

/** What a variable name may look like in every .env reader and shell. */
const ENV_NAME = /^[A-Z_][A-Z0-9_]*$/;

export function isValidEnvName(name: string): boolean {
  return ENV_NAME.test(name);
}

/**
 * A key in upper snake case: an underscore between a lower-case letter or
 * digit and a following capital, every run of other characters (anything but
 * ASCII letters and digits) as one underscore, none at either end.
 */
export function upperSnake(key: string): string {
  return key
    .replace(/([a-z0-9])([A-Z])/g, '$1_$2')
    .replace(/[^A-Za-z0-9]+/g, '_')
    .replace(/^_+|_+$/g, '')
    .toUpperCase();
}

/**
 * A variable name from a prefix and a field key: accents dropped ("café" is
 * CAFE); a key with nothing usable left (Chinese, say) reads as VALUE.
 */
export function envName(prefix: string, key: string): string {
  return `${prefix}_${upperSnake(key.normalize('NFKD').replace(/\p{M}/gu, '')) || 'VALUE'}`;
}

/** The name, or the name numbered "_2", "_3", … until it is not among the taken ones. */
export function freeName(name: string, taken: { has(name: string): boolean }): string {
  let free = name;
  for (let suffix = 2; taken.has(free); suffix++) free = `${name}_${suffix}`;
  return free;
}

/** An item name made fit to lead a variable name: ASCII letters and digits, "_" for the rest, at most 24 characters. */
export function envSafeName(name: string): string {
  const safe = name
    .replace(/[^A-Za-z0-9]+/g, '_')
    .replace(/^_+|_+$/g, '')
    .toUpperCase()
    .slice(0, 24)
    .replace(/_+$/, '');
  if (!safe) return 'ITEM';
  return /^[0-9]/.test(safe) ? `_${safe}` : safe;
}

/** Values written bare: read alike by dotenv and by a shell, and special to neither (no "~", globs or separators). */
const PLAIN_VALUE = /^[A-Za-z0-9_./:@%+,=-]+$/;
// Special inside double quotes: "$", "`", a backslash and (typed) "!" to a
// shell, a backslash to dotenv; a carriage return survives neither reader.
const SPECIAL_IN_DOUBLE_QUOTES = /["$`\\!\r]/;

/**
 * "portable": dotenv and a shell sourcing the file (`set -a; . file`) both
 * read the value back unchanged. "shell": only a shell does; dotenv reads
 * another value (the value mixes a single quote with characters double
 * quotes cannot hold, or holds a carriage return).
 */
export type EnvValueForm = 'portable' | 'shell';

export interface EnvValue {
  text: string;
  form: EnvValueForm;
}

const SHELL_ESCAPES: Record<string, string> = { '\\': '\\\\', "'": '\\x27', '\n': '\\n', '\r': '\\r', '\t': '\\t' };

/**
 * A value in ANSI-C quotes ($'…'), which bash and zsh read back exactly.
 * Nothing inside is ever expanded, and it holds no bare single quote, so a
 * shell without ANSI-C quotes reads it as a literal string too; it stays on
 * one line, so a dotenv reader finds no other variable in it.
 */
function shellQuoted(value: string): string {
  const escaped = value.replace(/[\\'\u0000-\u001f\u007f\u2028\u2029]/g, (character) => {
    const code = character.charCodeAt(0);
    if (SHELL_ESCAPES[character]) return SHELL_ESCAPES[character]!;
    return code > 0xff ? `\\u${code.toString(16)}` : `\\x${code.toString(16).padStart(2, '0')}`;
  });
  return `$'${escaped}'`;
}

/**
 * The value as written after "=", or null for a value no shell variable can
 * hold (a NUL character). Never text a shell would expand or run: bare when
 * nothing in it is special, else in double quotes when nothing in it is
 * special there, else in single quotes (literal to both readers), else in
 * ANSI-C quotes for shells only.
 */
export function envValue(value: string): EnvValue | null {
  if (value.includes('\0')) return null;
  if (PLAIN_VALUE.test(value)) return { text: value, form: 'portable' };
  if (!SPECIAL_IN_DOUBLE_QUOTES.test(value)) return { text: `"${value}"`, form: 'portable' };
  if (!/['\r]/.test(value)) return { text: `'${value}'`, form: 'portable' };
  return { text: shellQuoted(value), form: 'shell' };
}

export interface EnvLine {
  line: string;
  form: EnvValueForm;
}

/** "NAME=value", or null when the value cannot be written. */
export function envLine(name: string, value: string): EnvLine | null {
  const written = envValue(value);
  return written === null ? null : { line: `${name}=${written.text}`, form: written.form };
}

/** A comment line's text on one line: line breaks would start lines a reader parses. */
export function commentText(text: string): string {
  return text.replace(/[\r\n\u2028\u2029]+/g, ' ');
}
