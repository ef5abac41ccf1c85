// Reading texts from a catalogue tree outside components, where vue-i18n's
// `t` is not at hand (stores and pure modules).

/** The value under a dotted key, or undefined. */
export function lookupCatalogue(tree: unknown, key: string): unknown {
  let value = tree;
  for (const part of key.split('.')) {
    if (typeof value !== 'object' || value === null || !Object.hasOwn(value, part)) return undefined;
    value = (value as Record<string, unknown>)[part];
  }
  return value;
}

/** The text with its `{name}` placeholders filled in; unknown names stay as written. */
export function fillPlaceholders(text: string, params: Record<string, string | number> = {}): string {
  return text.replace(/\{(\w+)\}/g, (match, name: string) => (Object.hasOwn(params, name) ? String(params[name]) : match));
}

/** The text under a dotted key with placeholders filled in, or the key itself when there is none. */
export function catalogueText(tree: unknown, key: string, params: Record<string, string | number> = {}): string {
  const value = lookupCatalogue(tree, key);
  return typeof value === 'string' ? fillPlaceholders(value, params) : key;
}
