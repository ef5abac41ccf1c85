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

/** A variable name from a prefix and a field key; a key with nothing usable in it reads as VALUE. */
export function envName(prefix: string, key: string): string {
  return `${prefix}_${upperSnake(key) || 'VALUE'}`;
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

/** Characters that make a value need quotes: white space, quotes, comment and shell signs. */
const NEEDS_QUOTES = /[\s"#'\\$`!]/;

/**
 * The value as written after "=", or null when no quoting gives it back
 * unchanged. Double quotes when nothing inside them is special to any reader
 * (line breaks as \n and \r); single quotes, which readers take literally,
 * otherwise; backquotes as the last resort.
 */
export function envValue(value: string): string | null {
  if (!NEEDS_QUOTES.test(value)) return value;
  if (!/["\\$`]/.test(value)) return `"${value.replace(/\r/g, '\\r').replace(/\n/g, '\\n')}"`;
  if (!value.includes("'") && !value.includes('\r')) return `'${value}'`;
  if (!/["\\]/.test(value)) return `"${value.replace(/\r/g, '\\r').replace(/\n/g, '\\n')}"`;
  if (!value.includes('`') && !value.includes('\r')) return `\`${value}\``;
  return null;
}

/** "NAME=value", or null when the value cannot be written. */
export function envLine(name: string, value: string): string | null {
  const written = envValue(value);
  return written === null ? null : `${name}=${written}`;
}

/** A comment line's text on one line: line breaks would start lines a reader parses. */
export function commentText(text: string): string {
  return text.replace(/[\r\n\u2028\u2029]+/g, ' ');
}
