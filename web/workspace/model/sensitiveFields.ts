// Which field values are secrets outside a template's own secret fields:
// values an import or a paste keeps under their own keys.

/** A password manager's custom fields, as "name: value" lines. */
export const SECRET_FIELDS_FIELD = 'secretFields';

const SENSITIVE_KEYS = new Set(['password', 'key', 'secret', 'apiKey', 'privateKey', 'credential']);
const SENSITIVE_WORDS = /password|passwd|secret|token|apikey|privatekey|credential/i;

/**
 * A key whose value is shown masked: the usual secret keys (also numbered,
 * "password2" when a paste held two), or any key that says password,
 * passwd, secret, token, API key, private key or credential. Such values are
 * never searched either.
 */
export function isSensitiveFieldKey(key: string): boolean {
  return SENSITIVE_KEYS.has(key.replace(/\d+$/, '')) || SENSITIVE_WORDS.test(key);
}
