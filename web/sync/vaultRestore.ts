// Restoring a vault from the bucket into the chosen folder. Every object is
// downloaded by the host into a staging folder first, each retried on
// failure; only then are the folder's old vault entries moved aside and the
// staged ones moved in. A failure at any point puts the old entries back, so
// an interrupted restore leaves the old vault as it was; a restore cut off by
// a crash is rolled back at the next start (or by the next restore). The old
// entries of a restore that succeeded are kept in "backups/restore-<ms>".
// Nothing else in the folder is touched. The documents come as the bucket's
// files hold them; the first sync after the unlock checks each against the
// revision the manifest names (the marker RESTORED_MARKER asks it to).
import { reactive } from 'vue';
import type { S3Config, S3TransferResult } from '../runtime/hostTypes';
import { createLogger } from '../runtime/logger';
import type { RuntimeAdapter } from '../runtime/runtimeAdapter';
import {
  RESTORE_STAGING_DIR,
  restoreStagingDir,
  VAULT_CONFIG_FILE,
  VAULT_DIRECTORIES,
  VAULT_TOP_LEVEL_ENTRIES,
  MANIFEST_JOURNAL_FILE,
  SYNC_DIR,
  BACKUPS_DIR,
  RESTORED_MARKER,
} from '../vault/layout/paths';
import { parseVaultConfig, type VaultConfig } from '../vault/layout/vaultConfig';
import {
  compareSummaries,
  isRestorableVaultId,
  RESTORED_FOLDERS,
  restorableObjects,
  summarizeVault,
  vaultIdsOfPrefixes,
  vaultPrefixOf,
  VAULTS_PREFIX,
  type ListedObject,
  type RemoteVaultSummary,
  type RestoredObject,
} from './restorePlan';
import { S3DiagnosticError } from './s3Errors';
import type { S3Profile } from './s3Profile';

export interface RestoreProgress {
  active: boolean;
  totalFiles: number;
  completedFiles: number;
  currentFile: string;
}

export type RestoreHost = Pick<RuntimeAdapter, 'vault' | 's3'>;

export interface VaultRestoreContext {
  host: () => RestoreHost;
  vaultRoot: () => string | null;
  /** The settings snapshot with the given overrides. */
  profile: (overrides: Partial<S3Profile>) => S3Profile;
  refreshVaultConfig: () => Promise<void>;
  vaultConfig: () => VaultConfig | null;
  /** Pauses between download rounds; a round retries what the one before could not fetch. */
  retryDelaysMs?: readonly number[];
}

/** Files per host batch: progress moves between batches. */
const DOWNLOAD_SLICE = 16;
const DEFAULT_RETRY_DELAYS_MS = [500, 2_000, 5_000];
/** Vaults summarised at once when the list is loaded. */
const SUMMARY_CONCURRENCY = 4;

/** The old entries wait here while the new ones move in. */
const ASIDE_DIR = `${RESTORE_STAGING_DIR}/.previous`;
/** Inside the aside folder: "aside" while old entries move out, "in" while new ones move in. */
const PHASE_FILE = `${ASIDE_DIR}/.phase`;
/** Where the entries a successful restore replaced are kept. */
export function replacedBackupDir(now: number): string {
  return `${BACKUPS_DIR}/restore-${now}`;
}

/**
 * A restore replaces these. The journal belongs to the old manifest and must
 * not be replayed onto the new one; what sync knew (its ledger) belongs to
 * the old vault too.
 */
const REPLACED_ENTRIES = [...VAULT_TOP_LEVEL_ENTRIES, MANIFEST_JOURNAL_FILE, SYNC_DIR];

const logger = createLogger('VaultRestore');

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function topLevelOf(relativePath: string): string {
  return relativePath.split('/')[0]!;
}

function failureText(result: S3TransferResult): string {
  return [result.message, result.status, result.errorCode, result.detail].filter((part) => part !== undefined).join(' ');
}

export function createVaultRestore(context: VaultRestoreContext) {
  const retryDelays = context.retryDelaysMs ?? DEFAULT_RETRY_DELAYS_MS;
  const restoreProgress = reactive<RestoreProgress>({ active: false, totalFiles: 0, completedFiles: 0, currentFile: '' });

  function enabledProfile(overrides: Partial<S3Profile>): S3Profile {
    const profile = context.profile(overrides);
    if (!profile.enabled) throw new Error('S3 storage is not enabled');
    return profile;
  }

  async function list(prefix: string, config: S3Config, delimiter?: string) {
    const result = await context.host().s3.listFiles(prefix, config, delimiter ? { delimiter } : {});
    if (!result.success) throw new S3DiagnosticError(result, 'Failed to list remote vaults');
    const files = result.files.filter((file): file is ListedObject => typeof file.key === 'string');
    return { files, prefixes: result.prefixes ?? [] };
  }

  /**
   * The vault's own objects: its top level listed by "/" (so the revision
   * copies under "versions/" are never walked), then each restorable folder
   * that exists, every page.
   */
  async function listVaultObjects(vaultId: string, config: S3Config): Promise<RestoredObject[]> {
    const prefix = vaultPrefixOf(vaultId);
    const top = await list(prefix, config, '/');
    const listed = [...top.files];
    for (const folder of RESTORED_FOLDERS) {
      if (top.prefixes.includes(`${prefix}${folder}`)) listed.push(...(await list(`${prefix}${folder}`, config)).files);
    }
    return restorableObjects(vaultId, listed);
  }

  async function listRemoteVaultIds(overrides: Partial<S3Profile> = {}): Promise<RemoteVaultSummary[]> {
    const config = enabledProfile(overrides);
    const ids = vaultIdsOfPrefixes((await list(VAULTS_PREFIX, config, '/')).prefixes).filter(isRestorableVaultId);
    const summaries: RemoteVaultSummary[] = [];
    for (let start = 0; start < ids.length; start += SUMMARY_CONCURRENCY) {
      const batch = ids.slice(start, start + SUMMARY_CONCURRENCY);
      summaries.push(...(await Promise.all(batch.map(async (id) => summarizeVault(id, await listVaultObjects(id, config))))));
    }
    return summaries.sort(compareSummaries);
  }

  // --- staging --------------------------------------------------------------------------------

  /** Downloads every object into the staging folder, retrying what fails; throws naming the first that never came. */
  async function stage(objects: RestoredObject[], stagingDir: string, config: S3Config): Promise<void> {
    const s3 = context.host().s3;
    let waiting = objects;
    for (let round = 0; ; round += 1) {
      const failed: { object: RestoredObject; why: string }[] = [];
      for (let start = 0; start < waiting.length; start += DOWNLOAD_SLICE) {
        const slice = waiting.slice(start, start + DOWNLOAD_SLICE);
        restoreProgress.currentFile = slice[0]!.relativePath;
        const batch = await s3.downloadVaultFiles(
          slice.map((object) => ({ key: object.key, relativePath: `${stagingDir}/${object.relativePath}` })),
          config,
        );
        slice.forEach((object, i) => {
          const result = batch.results[i];
          if (result?.success) restoreProgress.completedFiles += 1;
          else failed.push({ object, why: result ? failureText(result) : 'no answer' });
        });
      }
      if (failed.length === 0) return;
      if (round >= retryDelays.length) {
        const first = failed[0]!;
        logger.error(`Gave up on ${failed.length} file(s) after ${round + 1} rounds; first: ${first.why}`);
        throw new Error(`Failed to download remote file: ${first.object.relativePath}`);
      }
      logger.warn(`Retrying ${failed.length} file(s); first: ${failed[0]!.why}`);
      await sleep(retryDelays[round]!);
      waiting = failed.map((entry) => entry.object);
    }
  }

  async function readStagedConfig(stagingDir: string, vaultId: string): Promise<void> {
    const config = parseVaultConfig(await context.host().vault.readText(`${stagingDir}/${VAULT_CONFIG_FILE}`));
    if (config.vaultId !== vaultId) throw new Error('Remote vault ID does not match the requested vault');
  }

  // --- the swap -------------------------------------------------------------------------------

  /**
   * Puts the old entries back from the aside folder. While new entries were
   * moving in, every vault entry in the folder is a new one and goes first.
   */
  async function rollBack(): Promise<void> {
    const files = context.host().vault;
    if (!(await files.exists(ASIDE_DIR))) return;
    const phase = (await files.exists(PHASE_FILE)) ? (await files.readText(PHASE_FILE)).trim() : 'aside';
    for (const entry of REPLACED_ENTRIES) {
      const aside = `${ASIDE_DIR}/${entry}`;
      const wasMovedAside = await files.exists(aside);
      if (phase === 'in' || wasMovedAside) await files.delete(entry);
      if (wasMovedAside) await files.rename(aside, entry);
    }
    await files.delete(ASIDE_DIR);
    logger.warn('Restore rolled back; the folder holds its earlier vault files again');
  }

  /** The old entries go to the backups folder, never away: a restore over the wrong folder can be undone by hand. */
  async function keepReplaced(): Promise<void> {
    const files = context.host().vault;
    await files.delete(PHASE_FILE);
    let any = false;
    for (const entry of REPLACED_ENTRIES) if (await files.exists(`${ASIDE_DIR}/${entry}`)) any = true;
    if (!any) {
      await files.delete(ASIDE_DIR);
      return;
    }
    const backup = replacedBackupDir(Date.now());
    await files.mkdir(BACKUPS_DIR);
    await files.rename(ASIDE_DIR, backup);
    logger.info(`Restored; the folder's previous vault files are kept in ${backup}`);
  }

  async function swapIn(stagingDir: string, objects: RestoredObject[]): Promise<void> {
    const files = context.host().vault;
    await files.mkdir(ASIDE_DIR);
    await files.writeText(PHASE_FILE, 'aside');
    for (const entry of REPLACED_ENTRIES) {
      if (await files.exists(entry)) await files.rename(entry, `${ASIDE_DIR}/${entry}`);
    }
    await files.writeText(PHASE_FILE, 'in');
    for (const entry of new Set(objects.map((object) => topLevelOf(object.relativePath)))) {
      await files.rename(`${stagingDir}/${entry}`, entry);
    }
    for (const directory of VAULT_DIRECTORIES) await files.mkdir(directory);
  }

  async function restoreVaultFromS3(requestedId: string, overrides: Partial<S3Profile> = {}): Promise<void> {
    const vaultId = requestedId.trim();
    if (!vaultId) throw new Error('Vault ID is required');
    if (!context.vaultRoot()) throw new Error('Vault root not set');
    const config = enabledProfile(overrides);
    if (!isRestorableVaultId(vaultId)) throw new Error('Remote vault files not found');
    const files = context.host().vault;
    const stagingDir = restoreStagingDir(vaultId);

    // A restore cut off while it swapped entries left the old ones aside: they come back first.
    await rollBack();
    const objects = await listVaultObjects(vaultId, config);
    if (objects.length === 0) throw new Error('Remote vault files not found');
    const configObject = objects.find((object) => object.relativePath === VAULT_CONFIG_FILE);
    if (!configObject) throw new Error('Remote vault config not found');
    const ordered = [configObject, ...objects.filter((object) => object !== configObject)];

    Object.assign(restoreProgress, { active: true, totalFiles: ordered.length, completedFiles: 0, currentFile: '' });
    try {
      await files.delete(stagingDir);
      try {
        await stage([configObject], stagingDir, config);
      } catch {
        throw new Error('Failed to download remote vault config');
      }
      await readStagedConfig(stagingDir, vaultId);
      await stage(ordered.slice(1), stagingDir, config);

      restoreProgress.currentFile = VAULT_CONFIG_FILE;
      try {
        await swapIn(stagingDir, ordered);
        await context.refreshVaultConfig();
        if (context.vaultConfig()?.vaultId !== vaultId) throw new Error('Downloaded vault config is invalid');
        await files.mkdir(SYNC_DIR);
        await files.writeText(RESTORED_MARKER, JSON.stringify({ vaultId, at: Date.now() }));
      } catch (error) {
        // A rollback that fails too leaves the aside folder for the next start or restore to finish.
        await rollBack().catch((rollbackError: unknown) => logger.error('Rolling back the restore failed', rollbackError));
        await context.refreshVaultConfig().catch(() => {});
        throw error;
      }
      await keepReplaced();
    } finally {
      await files.delete(stagingDir).catch((error: unknown) => logger.warn('Could not remove the staging folder', error));
      restoreProgress.active = false;
      restoreProgress.currentFile = '';
    }
  }

  /** A restore cut off by a crash while it swapped entries: the folder's earlier vault files come back. */
  async function recoverInterruptedRestore(): Promise<void> {
    if (!context.vaultRoot()) return;
    await rollBack();
  }

  return { restoreProgress, listRemoteVaultIds, restoreVaultFromS3, recoverInterruptedRestore };
}

export type VaultRestore = ReturnType<typeof createVaultRestore>;
