// Which field values are secrets outside a template's own secret fields:
// values an import or a paste keeps under their own keys, as written
// ("REDIS_PASSWORD", "STRIPE_SK", "sessionSalt").

/** A password manager's custom fields, as "name: value" lines. */
export const SECRET_FIELDS_FIELD = 'secretFields';

const SENSITIVE_KEYS = new Set(['password', 'key', 'secret', 'apiKey', 'privateKey', 'credential']);
/** Parts of a key that mean a secret wherever they stand. */
const SENSITIVE_PARTS = /pass|pwd|secret|token|credential|salt|private|apikey|密码|口令|密钥|密匙|秘钥|私钥|令牌|凭证/i;
/** Words that mean a secret as the last word of a key: "APP_KEY", "STRIPE_SK", "encodingAesKey", "BASIC_AUTH". */
const SENSITIVE_LAST_WORDS = new Set(['key', 'keys', 'sk', 'pk', 'psk', 'dsn', 'auth', 'cookie']);

/** Words after a secret's name that say which one it is, not what it is: "API_KEY_2", "MASTER_KEY_V2", "STRIPE_SK_TEST", "HMAC_KEY_B64". */
const QUALIFIER_WORD = /^(?:\d+|v\d+|old|new|prev|previous|current|next|backup|primary|secondary|test|live|prod|production|dev|development|staging|b64|base64|hex|pem|der|raw)$/;

/** The words of a key: split at separators and where a lower-case letter or digit meets a capital. */
function keyWords(key: string): string[] {
  return key
    .replace(/([a-z0-9])([A-Z])/g, '$1 $2')
    .toLowerCase()
    .split(/[^a-z0-9]+/)
    .filter(Boolean);
}

/** The key's last word that names something, qualifiers after it passed over. */
function lastNamingWord(key: string): string | undefined {
  const words = keyWords(key);
  while (words.length > 1 && QUALIFIER_WORD.test(words.at(-1)!)) words.pop();
  return words.at(-1);
}

/**
 * A key whose value is shown masked and never searched: the usual secret
 * keys (also numbered, "password2" when a paste held two), any key that
 * says pass(word), pwd, secret, token, credential, salt, private or API
 * key (or their Chinese words), and any key whose last word is key, sk, pk, dsn, auth or cookie
 * ("APP_KEY", "STRIPE_SK", "SENTRY_DSN"), also before a number, a version, an
 * environment, an encoding or an age ("API_KEY_2", "STRIPE_SK_TEST",
 * "APP_KEY_OLD"). A key's id ("accessKeyId"), its kind ("authType") and
 * where it lives ("SSL_KEY_PATH") are no secret.
 */
export function isSensitiveFieldKey(key: string): boolean {
  if (SENSITIVE_KEYS.has(key.replace(/\d+$/, ''))) return true;
  if (SENSITIVE_PARTS.test(key)) return true;
  const last = lastNamingWord(key);
  return last !== undefined && SENSITIVE_LAST_WORDS.has(last.replace(/\d+$/, ''));
}
