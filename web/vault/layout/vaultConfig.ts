// "vault.json": the vault's plain configuration. Not secret: salts, limits and
// wrapped keys only. Its presence is what makes a folder a vault.
import type { KdfRecord, WrappedKeys } from '../crypto/vaultKeys';

export const VAULT_CONFIG_VERSION = 1;
export const VAULT_CIPHER = 'XChaCha20-Poly1305';

export interface VaultConfig {
  version: number;
  vaultId: string;
  kdf: KdfRecord;
  /** Recorded, not consulted. */
  crypto: { alg: string };
  createdAt: number;
  /** Absent in a legacy vault, whose password key is its master key. */
  keys?: WrappedKeys;
}

export const INVALID_VAULT_CONFIG = 'Invalid vault config';

export function unsupportedVaultConfigVersion(version: unknown): string {
  return `Unsupported vault config version: ${String(version)}`;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const WRAPPED_KEY_FIELDS = [
  'masterKeyEnc',
  'masterKeyNonce',
  'masterKeyByRecoveryEnc',
  'masterKeyByRecoveryNonce',
  'recoverySalt',
] as const;

function isKdfRecord(value: unknown): value is KdfRecord {
  if (!isRecord(value) || typeof value.salt !== 'string' || !isRecord(value.params)) return false;
  const { memory, iterations } = value.params;
  return Number.isInteger(memory) && Number.isInteger(iterations);
}

function isWrappedKeys(value: unknown): value is WrappedKeys {
  return isRecord(value) && WRAPPED_KEY_FIELDS.every((field) => typeof value[field] === 'string');
}

/**
 * Checks a parsed "vault.json". The version is checked first so that a newer
 * format is reported as such rather than as damage. Fields beyond the known
 * ones are kept, so writing the record back loses nothing.
 */
export function checkVaultConfig(value: unknown): VaultConfig {
  const version = isRecord(value) ? value.version : undefined;
  if (version !== VAULT_CONFIG_VERSION) throw new Error(unsupportedVaultConfigVersion(version));
  const config = value as Record<string, unknown>;
  const valid =
    typeof config.vaultId === 'string' &&
    isKdfRecord(config.kdf) &&
    (config.keys === undefined || isWrappedKeys(config.keys));
  if (!valid) throw new Error(INVALID_VAULT_CONFIG);
  return config as unknown as VaultConfig;
}

/** Parses the text of "vault.json"; JSON syntax errors propagate as they are. */
export function parseVaultConfig(text: string): VaultConfig {
  return checkVaultConfig(JSON.parse(text));
}

/** Two-space JSON with the fields in their fixed order, unknown fields after them. */
export function serializeVaultConfig(config: VaultConfig): string {
  const { version, vaultId, kdf, crypto, createdAt, keys, ...rest } = config;
  return JSON.stringify({ version, vaultId, kdf, crypto, createdAt, keys, ...rest }, null, 2);
}
