// The access key pair at rest: sealed text under the S3 credentials sub-key.
import { cryptoService, withKey } from '../vault/crypto/cryptoService';
import type { S3Credentials } from './s3Profile';

export const S3_CREDENTIALS_CONTEXT = 'settings:s3-credentials:v1';
const RECORD_VERSION = 1;

export interface SealedS3Credentials {
  version: 1;
  ciphertext: string;
  nonce: string;
}

export function isSealedS3Credentials(value: unknown): value is SealedS3Credentials {
  if (!value || typeof value !== 'object') return false;
  const record = value as Record<string, unknown>;
  return (
    record.version === RECORD_VERSION && typeof record.ciphertext === 'string' && typeof record.nonce === 'string'
  );
}

/** The sub-key of a copy of the master key; the copy is zeroed, the master key left as it was. */
export function deriveS3CredentialsKey(masterKey: Uint8Array): Promise<Uint8Array> {
  return withKey(masterKey.slice(), (copy) => cryptoService.deriveSubKey(copy, S3_CREDENTIALS_CONTEXT));
}

export async function sealS3Credentials(credentials: S3Credentials, key: Uint8Array): Promise<SealedS3Credentials> {
  const { accessKeyId, secretAccessKey } = credentials;
  const sealed = await cryptoService.encrypt(JSON.stringify({ accessKeyId, secretAccessKey }), key);
  return { version: RECORD_VERSION, ciphertext: sealed.ciphertext, nonce: sealed.nonce };
}

/**
 * Opens a record. Fails with the crypto service's fixed text for a wrong key;
 * a plaintext that is not the expected JSON fails with a text of its own,
 * never with the parser's, which quotes the input.
 */
export async function openS3Credentials(record: SealedS3Credentials, key: Uint8Array): Promise<S3Credentials> {
  const bytes = await cryptoService.decryptToBytes(record, key);
  try {
    const parsed: unknown = JSON.parse(new TextDecoder().decode(bytes));
    const value = (parsed && typeof parsed === 'object' ? parsed : {}) as Record<string, unknown>;
    return {
      accessKeyId: typeof value.accessKeyId === 'string' ? value.accessKeyId : '',
      secretAccessKey: typeof value.secretAccessKey === 'string' ? value.secretAccessKey : '',
    };
  } catch {
    throw new Error('Sealed S3 credentials are not readable');
  } finally {
    bytes.fill(0);
  }
}
