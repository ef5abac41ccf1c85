import { VAULT_CONFIG_VERSION } from './layout/vaultConfig';

/** The diagnostic error code of a vault failure; `fallback` when none matches. */
export function classifyVaultError(error: unknown, fallback: string): string {
  const text = (error instanceof Error ? error.message : String(error)).toLowerCase();
  if (text.includes('ciphertext cannot be decrypted')) return 'decrypt_failed';
  if (text.includes('unsupported manifest version')) return 'unsupported_manifest_version';
  if (text.includes('unsupported vault config version')) return 'unsupported_vault_config_version';
  if (text.includes('permission')) return 'permission_denied';
  if (text.includes('not found')) return 'not_found';
  return fallback;
}

const UNSUPPORTED_CONFIG_PREFIX = 'Unsupported vault config version: ';

/** Why a folder's "vault.json" cannot be used: written by a newer version of the app, or damaged. */
export type VaultConfigProblem = { kind: 'unsupported_version'; version: string } | { kind: 'damaged' };

export function vaultConfigProblem(error: unknown): VaultConfigProblem {
  const message = error instanceof Error ? error.message : '';
  const version = message.startsWith(UNSUPPORTED_CONFIG_PREFIX) ? message.slice(UNSUPPORTED_CONFIG_PREFIX.length) : '';
  // Only a version number above ours is a newer format; anything else in its place is damage.
  if (/^\d+$/.test(version) && Number(version) > VAULT_CONFIG_VERSION) return { kind: 'unsupported_version', version };
  return { kind: 'damaged' };
}
