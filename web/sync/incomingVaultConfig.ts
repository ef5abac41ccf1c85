// Whether a "vault.json" found in the bucket may replace this device's: it
// must parse, name the same vault, and ask for key derivation within bounds
// (a file that asked for gigabytes of memory or endless passes would make
// every unlock hang). A password change on another device arrives this way.
import type { KdfParams } from '../vault/crypto/vaultKeys';
import { parseVaultConfig, type VaultConfig } from '../vault/layout/vaultConfig';

/** Key-derivation limits a taken configuration must keep within (memory in KiB). */
export const KDF_BOUNDS = {
  memory: { min: 8 * 1024, max: 1024 * 1024 },
  iterations: { min: 1, max: 20 },
  parallelism: { min: 1, max: 16 },
} as const;

export type IncomingConfig = { ok: true; config: VaultConfig } | { ok: false; reason: string };

function within(value: unknown, bounds: { min: number; max: number }): boolean {
  return typeof value === 'number' && Number.isInteger(value) && value >= bounds.min && value <= bounds.max;
}

export function checkIncomingVaultConfig(text: string, vaultId: string): IncomingConfig {
  let config: VaultConfig;
  try {
    config = parseVaultConfig(text);
  } catch (error) {
    return { ok: false, reason: error instanceof Error ? error.message : String(error) };
  }
  if (config.vaultId !== vaultId) return { ok: false, reason: 'Remote vault ID does not match this vault' };
  const params = config.kdf.params as Partial<KdfParams>;
  const inBounds =
    within(params.memory, KDF_BOUNDS.memory) &&
    within(params.iterations, KDF_BOUNDS.iterations) &&
    (params.parallelism === undefined || within(params.parallelism, KDF_BOUNDS.parallelism));
  if (!inBounds) return { ok: false, reason: 'Remote vault config asks for key derivation limits out of bounds' };
  return { ok: true, config };
}
