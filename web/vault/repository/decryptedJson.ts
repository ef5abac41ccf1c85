// Decrypted records are parsed here. The parser's own error quotes the text
// it choked on, which here is plaintext: it is replaced by a fixed message.
import { utf8Text } from './codec';

export const DECRYPTED_JSON_INVALID = 'Decrypted data is not valid JSON';

/** Parses decrypted bytes as UTF-8 JSON, then overwrites them. */
export function parseDecryptedJson(plaintext: Uint8Array): unknown {
  try {
    return JSON.parse(utf8Text(plaintext));
  } catch {
    throw new Error(DECRYPTED_JSON_INVALID);
  } finally {
    plaintext.fill(0);
  }
}
