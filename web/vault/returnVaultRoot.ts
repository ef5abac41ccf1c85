// The vault folder to offer again on the welcome screen after "Switch Vault".
const KEY = 'zarel_return_vault_root';
const LEGACY_KEY = 'kesti_return_vault_root';

function session(): Storage | null {
  try {
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

export function rememberReturnVaultRoot(root: string | null): void {
  if (root) session()?.setItem(KEY, root);
}

export function returnVaultRoot(): string | null {
  const storage = session();
  return storage?.getItem(KEY) || storage?.getItem(LEGACY_KEY) || null;
}

export function forgetReturnVaultRoot(): void {
  session()?.removeItem(KEY);
  session()?.removeItem(LEGACY_KEY);
}
