// Attachments (images kept in the vault) travel as the files they are. Each is
// written once under a random id and never changes, so there is nothing to
// merge: a device uploads the ones the remote manifest does not list yet,
// before a manifest names them, and downloads the ones it lists that this
// device does not hold. The manifests' asset maps are joined by id.
import type { AssetEntry, Manifest } from '../../vault/layout/manifest';
import { ASSETS_DIR, attachmentFilePath, isAttachmentId } from '../../vault/layout/paths';
import { objectKey } from '../remoteLayout';
import { requireManifest, vaultIdOf, type SyncContext } from './engineContext';

/** An entry naming a real attachment of the vault at its own path; anything else is left alone. */
function isAttachmentEntry(id: string, entry: AssetEntry | undefined): entry is AssetEntry {
  return isAttachmentId(id) && entry?.file === attachmentFilePath(id);
}

/**
 * Uploads the local attachments the remote does not list. Gives the asset map
 * a manifest about to be published may hold: the remote's and the local ones
 * whose file is now in the bucket, with the first failure.
 */
export async function uploadNewAttachments(
  context: SyncContext,
  remote: Manifest | null,
): Promise<{ assets: Manifest['assets']; failure: Error | null }> {
  const local = requireManifest(context);
  const assets: Manifest['assets'] = { ...(remote?.assets ?? {}) };
  const fresh = Object.entries(local.assets).filter(([id, entry]) => !remote?.assets[id] && isAttachmentEntry(id, entry));
  const id = vaultIdOf(context);
  const outcomes = await context.remote.uploadVaultFiles(fresh.map(([, entry]) => ({ key: objectKey(id, entry.file), relativePath: entry.file })));
  let failure: Error | null = null;
  fresh.forEach(([assetId, entry], i) => {
    const outcome = outcomes[i]!;
    if (outcome.error) failure ??= outcome.error;
    else assets[assetId] = entry;
  });
  return { assets, failure };
}

/** Downloads the attachments the manifest lists that this device does not hold; gives the first failure. */
export async function downloadMissingAttachments(context: SyncContext): Promise<Error | null> {
  const local = requireManifest(context);
  const files = context.vault.files();
  const missing: string[] = [];
  for (const [id, entry] of Object.entries(local.assets)) {
    if (isAttachmentEntry(id, entry) && !(await files.exists(entry.file))) missing.push(entry.file);
  }
  if (missing.length === 0) return null;
  await files.mkdir(ASSETS_DIR);
  for (const path of missing) context.vault.markLocalWrite(path);
  const id = vaultIdOf(context);
  const outcomes = await context.remote.downloadVaultFiles(missing.map((path) => ({ key: objectKey(id, path), relativePath: path })));
  return outcomes.find((outcome) => outcome.error)?.error ?? null;
}
