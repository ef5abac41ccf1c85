// Attachments (images kept in the vault) travel as the files they are. Each is
// written once under a random id and never changes, so there is nothing to
// merge: a device uploads the ones the remote manifest does not list yet,
// before a manifest names them, and downloads the ones it lists that this
// device does not hold. The manifests' asset maps are joined by id.
//
// An attachment removed from the vault (the last document naming it was
// purged) leaves the manifest it was listed in. Its removal is kept in the
// ledger and in the device's record, so no device lists, uploads or
// downloads it again, and every device removes its own copy, unless one of
// its documents still names it (one kept through a conflict, or where the
// image was pasted meanwhile): that device puts it back, and its later word
// undoes the removal everywhere. A device that removed one deletes its
// object right after, and may do so once more before it hears of the word
// putting it back, so the device that put it back uploads it with every
// publication until it has uploaded it once after every remover's record
// stopped holding the removal (a remover drops it once it has heard).
import type { AssetEntry, Manifest } from '../../vault/layout/manifest';
import { ASSETS_DIR, attachmentFilePath, isAttachmentId } from '../../vault/layout/paths';
import { objectKey } from '../remoteLayout';
import type { DeviceRecord } from './deviceRecords';
import { requireManifest, vaultIdOf, type SyncContext } from './engineContext';
import type { AttachmentTombstone, Ledger } from './ledger';

/** An entry naming a real attachment of the vault at its own path; anything else is left alone. */
function isAttachmentEntry(id: string, entry: AssetEntry | undefined): entry is AssetEntry {
  return isAttachmentId(id) && entry?.file === attachmentFilePath(id);
}

function isRemoved(ledger: Ledger, id: string): boolean {
  const stone = ledger.attachmentPurges[id];
  return !!stone && !stone.kept;
}

/** The later of two words on an attachment; the same on every device. */
function later(a: AttachmentTombstone, b: AttachmentTombstone): AttachmentTombstone {
  if (a.at !== b.at) return a.at > b.at ? a : b;
  if (a.by !== b.by) return a.by > b.by ? a : b;
  return a.kept ? a : b;
}

/** This device's word on an attachment, after any known: a clock behind the other devices' cannot make it lose. */
function say(context: SyncContext, ledger: Ledger, id: string, kept: boolean): void {
  const at = Math.max(Date.now(), (ledger.attachmentPurges[id]?.at ?? 0) + 1);
  ledger.attachmentPurges[id] = { at, by: context.options.deviceId(), ...(kept ? { kept: true as const } : {}) };
}

/** `assets` without the attachments known removed. */
function withoutRemoved(ledger: Ledger, assets: Manifest['assets']): Manifest['assets'] {
  return Object.fromEntries(Object.entries(assets).filter(([id]) => !isRemoved(ledger, id)));
}

export function joinAttachmentPurges(context: SyncContext, ledger: Ledger, records: readonly DeviceRecord[]): void {
  for (const record of records) {
    for (const [id, stone] of Object.entries(record.attachmentPurges)) {
      const known = ledger.attachmentPurges[id];
      ledger.attachmentPurges[id] = known ? later(known, stone) : stone;
    }
  }
  // Put back here and still here; another device's later word settles it otherwise.
  const device = context.options.deviceId();
  const local = requireManifest(context).assets;
  ledger.reuploads = ledger.reuploads.filter((id) => ledger.attachmentPurges[id]?.kept && ledger.attachmentPurges[id]!.by === device && !!local[id]);
}

/** Whether some device's record, as last read, still holds a removal of `id` older than this device's word putting it back. */
function removalUnheard(context: SyncContext, ledger: Ledger, id: string): boolean {
  const word = ledger.attachmentPurges[id];
  return [...context.state.records.values()].some(({ record }) => {
    const removal = record.attachmentPurges[id];
    return removal !== undefined && !removal.kept && word !== undefined && removal.at < word.at;
  });
}

/**
 * Removes from this vault the attachments removed elsewhere, but for those a
 * document here still names: those are put back, to be uploaded again.
 */
export async function removeRemovedAttachments(context: SyncContext, ledger: Ledger): Promise<void> {
  // Those the ledger knew too: a crash may have lost the entry sync added, not the file it downloaded.
  const known = new Set([...Object.keys(requireManifest(context).assets), ...ledger.attachments]);
  const removed = [...known].filter((id) => isRemoved(ledger, id));
  if (removed.length === 0) return;
  const unnamed = new Set(await context.vault.unnamedAttachments(removed));
  for (const id of removed) {
    if (unnamed.has(id)) continue;
    say(context, ledger, id, true);
    if (!ledger.reuploads.includes(id)) ledger.reuploads.push(id);
  }
  await context.vault.removeAttachments([...unnamed]);
}

/**
 * Joins the remote asset map into the local one, less the attachments known
 * removed. An attachment the ledger knew that the local manifest no longer
 * lists was removed here: it becomes a removal of this device, and its
 * object is to be deleted from the bucket. Runs in one go, with nothing
 * awaited, so that a removal made meanwhile is either seen here or made
 * after the join, to be seen next time. What it adds and drops is recorded
 * with the round's other manifest changes.
 */
export function joinAssets(context: SyncContext, ledger: Ledger, remote: Manifest | null): void {
  const local = requireManifest(context);
  for (const id of ledger.attachments) {
    if (local.assets[id] || isRemoved(ledger, id)) continue;
    say(context, ledger, id, false);
    if (!ledger.attachmentDeletes.includes(id)) ledger.attachmentDeletes.push(id);
  }
  const assets = withoutRemoved(ledger, { ...(remote?.assets ?? {}), ...local.assets });
  const changed = new Set([...Object.keys(assets), ...Object.keys(local.assets)].filter((id) => !assets[id] !== !local.assets[id]));
  for (const id of changed) context.state.noted.assets.add(id);
  if (changed.size > 0) local.assets = assets;
  ledger.attachments = Object.keys(assets);
}

/**
 * Deletes from the bucket the objects of the attachments removed here, once
 * the manifest just published (`named`) no longer lists them; one put back
 * since keeps its object. What fails is tried again after the next publication.
 */
export async function deleteRemovedAttachments(context: SyncContext, ledger: Ledger, named: Manifest): Promise<void> {
  const left: string[] = [];
  for (const id of ledger.attachmentDeletes) {
    if (!isRemoved(ledger, id)) continue;
    // Listed again by a device that has not heard of the removal yet: deleted once it has.
    if (named.assets[id]) {
      left.push(id);
      continue;
    }
    try {
      await context.remote.delete(objectKey(vaultIdOf(context), attachmentFilePath(id)));
    } catch {
      left.push(id);
    }
  }
  ledger.attachmentDeletes = left;
}

/**
 * Uploads the local attachments the remote does not list, and those put back
 * here that a remover may still delete. Gives the asset map
 * a manifest about to be published may hold: the remote's not known removed
 * and the local ones whose file is now in the bucket, with the first failure.
 */
export async function uploadNewAttachments(
  context: SyncContext,
  ledger: Ledger,
  remote: Manifest | null,
): Promise<{ assets: Manifest['assets']; failure: Error | null }> {
  const local = requireManifest(context);
  const assets = withoutRemoved(ledger, remote?.assets ?? {});
  const fresh = Object.entries(local.assets).filter(
    ([id, entry]) => (!remote?.assets[id] || ledger.reuploads.includes(id)) && !isRemoved(ledger, id) && isAttachmentEntry(id, entry),
  );
  const id = vaultIdOf(context);
  const outcomes = await context.remote.uploadVaultFiles(fresh.map(([, entry]) => ({ key: objectKey(id, entry.file), relativePath: entry.file })));
  let failure: Error | null = null;
  const sent = new Set<string>();
  fresh.forEach(([assetId, entry], i) => {
    const outcome = outcomes[i]!;
    if (outcome.error) failure ??= outcome.error;
    else {
      assets[assetId] = entry;
      sent.add(assetId);
    }
  });
  // Uploaded after every remover said it heard: none deletes it again.
  ledger.reuploads = ledger.reuploads.filter((reupload) => !sent.has(reupload) || removalUnheard(context, ledger, reupload));
  // Known from now on: removed here before the next join, it is a removal of this device.
  ledger.attachments = [...new Set([...ledger.attachments, ...Object.keys(assets)])];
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
