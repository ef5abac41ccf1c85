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
