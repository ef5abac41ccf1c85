// YAML text for the item and Docker Compose exports: scalars plain only when
// every YAML reader (1.1 and 1.2) reads them back as the same string.
import type { FieldValue } from '../model/types';

const PLAIN_CHARACTERS = /^[A-Za-z0-9_./:@-]+$/;
/** Words YAML 1.1 or 1.2 reads as booleans or null. */
const SPECIAL_WORDS = /^(?:y|n|yes|no|on|off|true|false|null|~)$/i;

function isPlainString(text: string): boolean {
  return (
    PLAIN_CHARACTERS.test(text) &&
    // A digit, sign or dot first may read as a number, date or time; "@" is reserved; "-" and ":" are indicators.
    /^[A-Za-z_/]/.test(text) &&
    !text.endsWith(':') &&
    !SPECIAL_WORDS.test(text)
  );
}

/**
 * A double-quoted scalar: JSON's escapes are YAML's, and the characters YAML
 * does not allow as they are (or folds as line breaks) are escaped too.
 */
export function quotedScalar(text: string): string {
  return JSON.stringify(text).replace(
    /[\u007f-\u009f\u2028\u2029\ufeff\ufffe\uffff]|[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/g,
    (character) => `\\u${character.charCodeAt(0).toString(16).padStart(4, '0')}`,
  );
}

export function yamlScalar(value: string | number | boolean | null): string {
  if (value === null) return 'null';
  if (typeof value === 'boolean') return String(value);
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : quotedScalar(String(value));
  return isPlainString(value) ? value : quotedScalar(value);
}

function isRecordValue(value: FieldValue): value is { [key: string]: FieldValue } {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The lines of one value under a key (or a list dash), indented by `depth` steps of two spaces. */
function valueLines(head: string, value: FieldValue, depth: number): string[] {
  const indent = '  '.repeat(depth);
  if (Array.isArray(value)) {
    if (value.length === 0) return [`${indent}${head} []`];
    return [`${indent}${head}`, ...value.flatMap((entry) => valueLines('-', entry, depth + 1))];
  }
  if (isRecordValue(value)) {
    const entries = Object.entries(value);
    if (entries.length === 0) return [`${indent}${head} {}`];
    return [`${indent}${head}`, ...entries.flatMap(([key, entry]) => valueLines(`${yamlScalar(key)}:`, entry, depth + 1))];
  }
  return [`${indent}${head} ${yamlScalar(value)}`];
}

/** A YAML document of a record: nested records indented by two spaces, lists as "- " lines. */
export function yamlDocument(record: { [key: string]: FieldValue }): string {
  return `${Object.entries(record)
    .flatMap(([key, value]) => valueLines(`${yamlScalar(key)}:`, value, 0))
    .join('\n')}\n`;
}

/** A Compose value: "$" starts an interpolation there, so it is written "$$". */
export function composeScalar(value: string | number | boolean): string {
  if (typeof value === 'number') return yamlScalar(value);
  return yamlScalar(String(value).replace(/\$/g, '$$$$'));
}

/** A Docker Compose "environment:" block. */
export function composeEnvironment(variables: { name: string; value: string | number | boolean }[]): string {
  return `${['environment:', ...variables.map((variable) => `  ${variable.name}: ${composeScalar(variable.value)}`)].join('\n')}\n`;
}
