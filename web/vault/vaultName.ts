/** The last component of the vault folder's path, trailing separators ignored; "Vault" when there is none. */
export function vaultDisplayName(root: string | null): string {
  const trimmed = (root ?? '').replace(/[\\/]+$/, '');
  const name = trimmed.split(/[\\/]/).pop();
  return name || 'Vault';
}
