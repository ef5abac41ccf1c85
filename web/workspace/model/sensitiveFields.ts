// Which field values are secrets outside a template's own secret fields:
// values an import or a paste keeps under their own keys.

/** A password manager's custom fields, as "name: value" lines. */
export const SECRET_FIELDS_FIELD = 'secretFields';

const SENSITIVE_KEYS = new Set(['password', 'key', 'secret', 'apiKey', 'privateKey', 'credential']);
const SENSITIVE_WORDS = /password|secret|token|apikey|privatekey/i;

/**
 * A key whose value is shown masked: the usual secret keys (also numbered,
 * "password2" when a paste held two), or any key that says password,
 * secret, token, API key or private key.
 */
export function isSensitiveFieldKey(key: string): boolean {
  return SENSITIVE_KEYS.has(key.replace(/\d+$/, '')) || SENSITIVE_WORDS.test(key);
}
