// The two whole-vault overwrites of the sync settings. "Local overwrites
// cloud" uploads every local file and publishes this vault as it is here:
// every difference from what the facts say becomes a change of this device,
// and every remote document the vault here lacks is purged. "Cloud
// overwrites local" makes this vault what the bucket says: every remote
// revision downloaded, local documents the remote lacks dropped here (not
// purged), the tree and the workspace as the published facts describe them.
import { NOTES } from '../../files/fileNodes';
import { contentHash } from '../../vault/crypto/contentHash';
import type { DocumentEntry, Manifest } from '../../vault/layout/manifest';
import { docFilePath, parentDirOf, trashFilePath, VAULT_CONFIG_FILE } from '../../vault/layout/paths';
import { agreedBase, hasLocalChanges, publishedEntry, remoteStamp, takenEntry } from '../entryStamps';
import { isSafeDocumentId, objectKey, versionObjectKey } from '../remoteLayout';
import { RemoteStoreError, type TransferOutcome, type VaultFileTransfer } from '../remoteStore';
import { overwriteStamp } from '../revisionAncestry';
import { nextStamp } from '../stamps';
import { diffTree, emptySuperseded, joinFacts, materialiseTree } from '../treeFacts';
import { diffWorkspace, joinWorkspaceFacts, materialiseWorkspace } from '../workspaceFacts';
import { ownRecord, publishRecord, readDeviceRecords, recordHash } from './deviceRecords';
import {
  logger,
  markSynced,
  noteDocument,
  recordNoted,
  requireManifest,
  stagingPath,
  vaultIdOf,
  type SyncContext,
} from './engineContext';
import { removeLocal } from './documentSync';
import { freshLedger, loadLedger, saveLedger } from './ledger';
import { putRemoteManifest, readRemoteManifest } from './remoteManifest';
import { publishedPresence } from './treeSync';
import { pullVaultConfig } from './vaultConfigSync';
import { publishWorkspace, readRemoteWorkspace, withLocalTrash } from './workspaceSync';

/** Files per host batch in a whole-vault transfer: progress is reported between batches. */
const TRANSFER_SLICE = 32;

export interface TransferProgress {
  phase: 'uploading' | 'finalizing' | 'downloading';
  current: number;
  total: number;
  path: string;
}

export interface TransferReport {
  total: number;
  transferred: number;
  failed: { path: string; error: string }[];
}

/** A whole-vault transfer that left files behind: it says which. */
export class PartialTransferError extends Error {
  constructor(
    readonly report: TransferReport,
    done: 'Uploaded' | 'Downloaded',
  ) {
    super(`${done} ${report.transferred} of ${report.total} files; failed: ${report.failed.map((file) => file.path).join(', ')}`);
    this.name = 'PartialTransferError';
  }
}

/** Runs host batches of `items` in slices, reporting progress after each; gives every item's outcome, in order. */
async function transferInSlices(
  items: VaultFileTransfer[],
  transfer: (slice: VaultFileTransfer[]) => Promise<TransferOutcome[]>,
  progress: (done: number, path: string) => void,
  doneBefore: number,
): Promise<TransferOutcome[]> {
  const outcomes: TransferOutcome[] = [];
  for (let start = 0; start < items.length; start += TRANSFER_SLICE) {
    const slice = items.slice(start, start + TRANSFER_SLICE);
    progress(doneBefore + start, slice[0]!.relativePath);
    outcomes.push(...(await transfer(slice)));
  }
  return outcomes;
}

function reportOf(total: number, outcomes: TransferOutcome[], done: 'Uploaded' | 'Downloaded'): TransferReport {
  const failed = outcomes.filter((outcome) => outcome.error).map((outcome) => ({ path: outcome.relativePath, error: outcome.error!.message }));
  const report = { total, transferred: total - failed.length, failed };
  if (failed.length > 0) throw new PartialTransferError(report, done);
  return report;
}

function isAssetPath(path: unknown): path is string {
  return typeof path === 'string' && /^assets\/[^\\]+$/.test(path) && !path.split('/').includes('..');
}

/** The remote manifest for an overwrite: one that cannot be opened is treated as none. */
async function manifestToOverwrite(context: SyncContext): Promise<Manifest | null> {
  try {
    return (await readRemoteManifest(context)).manifest;
  } catch (error) {
    if (error instanceof RemoteStoreError) throw error;
    logger.warn('Remote manifest cannot be opened; uploading over it', error);
    return null;
  }
}

export async function uploadWholeVault(context: SyncContext, onProgress: (progress: TransferProgress) => void): Promise<TransferReport> {
  const id = vaultIdOf(context);
  const manifest = requireManifest(context);
  const files = context.vault.files();
  const state = await context.stateStore.load();
  const ledger = await loadLedger(context);
  const remote = await manifestToOverwrite(context);
  const records = await readDeviceRecords(context).catch(() => []);

  const plainPaths = (await files.exists(VAULT_CONFIG_FILE)) ? [VAULT_CONFIG_FILE] : [];
  const docs = Object.entries(manifest.docs).map(([docId, entry]) => ({ docId, entry: structuredClone(entry) }));
  const assetPaths = Object.values(manifest.assets).map((asset) => asset.file).filter(isAssetPath);
  const copies = docs
    .filter(({ entry }) => hasLocalChanges(entry))
    .map(({ docId, entry }) => ({ key: versionObjectKey(id, docId, entry.revisionId), relativePath: entry.file }));
  const items = [
    ...plainPaths.map((path) => ({ key: objectKey(id, path), relativePath: path })),
    ...docs.map(({ entry }) => ({ key: objectKey(id, entry.file), relativePath: entry.file })),
    ...assetPaths.map((path) => ({ key: objectKey(id, path), relativePath: path })),
  ];
  const total = copies.length + items.length + 1;
  const progress = (current: number, path: string) => onProgress({ phase: 'uploading', current, total, path });
  // Copies before the files: a manifest naming a revision finds its copy in the bucket.
  const copyOutcomes = await transferInSlices(copies, context.remote.uploadVaultFiles, progress, 0);
  const itemOutcomes = await transferInSlices(items, context.remote.uploadVaultFiles, progress, copies.length);
  const failedPaths = new Set([...copyOutcomes, ...itemOutcomes].filter((o) => o.error).map((o) => o.relativePath));

  // Every difference from what the facts say becomes this device's change.
  const device = context.options.deviceId();
  const stamp = nextStamp(device, ledger.clock, Date.now());
  for (const record of records) {
    ledger.tree = joinFacts(ledger.tree, record.tree);
    ledger.workspace.facts = joinWorkspaceFacts(ledger.workspace.facts, record.workspace);
  }
  const known = materialiseTree(ledger.tree, remote?.nodes ?? [], { documentPresence: () => 'present', fallbackParent: NOTES });
  ledger.tree = joinFacts(ledger.tree, diffTree(ledger.tree, known, manifest.nodes, stamp, emptySuperseded()));
  ledger.shown = manifest.nodes;
  ledger.superseded = emptySuperseded();
  const local = await context.workspace.read();
  if (local) {
    context.state.remoteWorkspace = await readRemoteWorkspace(context, null).catch(() => null);
    const shown = materialiseWorkspace(ledger.workspace.facts, context.state.remoteWorkspace?.data ?? null).data;
    ledger.workspace.facts = joinWorkspaceFacts(ledger.workspace.facts, diffWorkspace(ledger.workspace.facts, shown, local.data, device, stamp));
    ledger.workspace.shown = local.data;
    ledger.workspace.superseded = {};
  }
  ledger.clock = Math.max(ledger.clock, stamp[0]);

  const publishedDocs: Record<string, DocumentEntry> = {};
  for (const { docId, entry } of docs) {
    const remoteEntry = remote?.docs[docId];
    if (failedPaths.has(entry.file)) {
      if (remoteEntry) publishedDocs[docId] = remoteEntry;
      continue;
    }
    const published = overwriteStamp(entry.revisionId, agreedBase(entry), remoteEntry ? remoteStamp(remoteEntry) : null, device);
    publishedDocs[docId] = publishedEntry(entry, published);
  }
  // What the bucket has and this vault lacks goes, for good.
  for (const [docId, entry] of Object.entries(remote?.docs ?? {})) {
    if (manifest.docs[docId]) continue;
    const stones = ledger.purges[docId] ?? [];
    stones.push({ ...remoteStamp(entry), at: Date.now(), by: device });
    ledger.purges[docId] = stones;
    state.remoteDeletes.push(docFilePath(docId), trashFilePath(docId));
  }
  const next: Manifest = {
    ...structuredClone(manifest),
    deviceId: remote?.deviceId ?? manifest.deviceId,
    nodes: materialiseTree(ledger.tree, manifest.nodes, { documentPresence: publishedPresence(publishedDocs, ledger), fallbackParent: NOTES }),
    docs: publishedDocs,
  };
  onProgress({ phase: 'finalizing', current: total - 1, total, path: 'manifest.enc' });
  const now = Date.now();
  const record = ownRecord(context, ledger, now);
  await publishRecord(context, record);
  ledger.record = { hash: await recordHash(record), at: now };
  if (local) context.state.remoteWorkspace = await publishWorkspace(context, local.data);
  await putRemoteManifest(context, next, null, true);

  for (const { docId } of docs) {
    const published = publishedDocs[docId];
    const entry = manifest.docs[docId];
    if (!published || !entry || failedPaths.has(entry.file)) continue;
    entry.syncBase = remoteStamp(published);
    entry.lastSyncedRevision = published.revision;
    noteDocument(context, docId);
    markSynced(context, entry.file, entry.revision);
  }
  for (const path of plainPaths) {
    if (failedPaths.has(path)) continue;
    const hash = await contentHash(await files.readText(path));
    state.files[path] = { baseContentHash: hash, localContentHash: hash, dirty: false, lastSyncedAt: now };
    markSynced(context, path);
  }
  state.lastPushedAt = now;
  state.outbox = [];
  await recordNoted(context);
  await saveLedger(context);
  await context.stateStore.save();
  onProgress({ phase: 'finalizing', current: total, total, path: 'manifest.enc' });
  return reportOf(total, [...copyOutcomes, ...itemOutcomes], 'Uploaded');
}

export async function downloadWholeVault(context: SyncContext, onProgress: (progress: TransferProgress) => void): Promise<TransferReport> {
  const id = vaultIdOf(context);
  const files = context.vault.files();
  const state = await context.stateStore.load();
  const { manifest: remote } = await readRemoteManifest(context);
  if (!remote) throw new Error('Remote vault files not found');
  const records = await readDeviceRecords(context);

  const docs = Object.entries(remote.docs).filter(
    ([docId, entry]) => isSafeDocumentId(docId) && (entry.file === docFilePath(docId) || entry.file === trashFilePath(docId)),
  );
  const assetPaths = Object.values(remote.assets).map((asset) => asset.file).filter(isAssetPath);
  const staged = new Map<string, string>();
  const stage = (path: string) => {
    const at = stagingPath(context, path);
    staged.set(path, at);
    return at;
  };
  for (const dir of new Set([...docs.map(([, entry]) => entry.file), ...assetPaths].map(parentDirOf))) {
    if (dir) await files.mkdir(dir);
  }
  const docItems = docs.map(([docId, entry]) => ({ key: versionObjectKey(id, docId, entry.revisionId), relativePath: stage(entry.file) }));
  const assetItems = assetPaths.map((path) => ({ key: objectKey(id, path), relativePath: stage(path) }));
  const total = docItems.length + assetItems.length;
  const progress = (current: number, path: string) => onProgress({ phase: 'downloading', current, total, path });
  const docOutcomes = await transferInSlices(docItems, context.remote.downloadVaultFiles, progress, 0);
  // A revision published without a copy comes from its file.
  const uncopied = docs.filter((_, i) => docOutcomes[i]!.missing);
  const fallback = await context.remote.downloadVaultFiles(
    uncopied.map(([, entry]) => ({ key: objectKey(id, entry.file), relativePath: staged.get(entry.file)! })),
  );
  const assetOutcomes = await transferInSlices(assetItems, context.remote.downloadVaultFiles, progress, docItems.length);
  progress(total, '');

  const failedDocs = new Set<string>();
  const outcomes: TransferOutcome[] = [];
  docs.forEach(([docId, entry], i) => {
    const fromFile = uncopied.findIndex(([other]) => other === docId);
    const outcome = fromFile === -1 ? docOutcomes[i]! : fallback[fromFile]!;
    if (outcome.error) failedDocs.add(docId);
    outcomes.push({ ...outcome, relativePath: entry.file });
  });
  assetOutcomes.forEach((outcome, i) => {
    if (!outcome.missing) outcomes.push({ ...outcome, relativePath: assetPaths[i]! });
  });

  const manifest = requireManifest(context);
  // A crash while the files move in must not leave them looking like edits of this device.
  for (const [docId, entry] of docs) if (!failedDocs.has(docId)) state.pendingTakes[docId] = entry;
  await context.stateStore.save();
  const kept = new Set<string>();
  for (const [docId, entry] of docs) {
    if (failedDocs.has(docId)) {
      if (manifest.docs[docId]) kept.add(docId);
      continue;
    }
    await context.vault.runExclusive(docId, async () => {
      const current = requireManifest(context).docs[docId];
      context.vault.markLocalWrite(entry.file);
      await files.rename(staged.get(entry.file)!, entry.file);
      if (current && current.file !== entry.file) {
        context.vault.markLocalWrite(current.file);
        await files.delete(current.file).catch(() => {});
      }
      requireManifest(context).docs[docId] = takenEntry(entry);
      context.vault.dropDocumentKey(docId);
      noteDocument(context, docId);
    });
  }
  for (const [docId, entry] of Object.entries(manifest.docs)) {
    if (!remote.docs[docId] && !kept.has(docId)) await removeLocal(context, docId, entry.revisionId);
  }
  for (const [i, path] of assetPaths.entries()) {
    if (assetOutcomes[i]!.error || assetOutcomes[i]!.missing) continue;
    context.vault.markLocalWrite(path);
    await files.rename(staged.get(path)!, path);
  }
  for (const at of staged.values()) await files.delete(at).catch(() => {});

  // The tree and the workspace as the published facts describe them; unpublished changes here are dropped.
  const ledger = freshLedger(id);
  for (const record of records) {
    ledger.tree = joinFacts(ledger.tree, record.tree);
    ledger.workspace.facts = joinWorkspaceFacts(ledger.workspace.facts, record.workspace);
    for (const [docId, stones] of Object.entries(record.purges)) ledger.purges[docId] = [...(ledger.purges[docId] ?? []), ...stones];
  }
  manifest.nodes = materialiseTree(ledger.tree, remote.nodes, {
    documentPresence: (docId) => (manifest.docs[docId] ? 'present' : 'gone'),
    fallbackParent: NOTES,
  });
  manifest.assets = structuredClone(remote.assets);
  ledger.shown = manifest.nodes;
  context.state.noted.tree = true;
  context.state.remoteWorkspace = await readRemoteWorkspace(context, null);
  const workspace = materialiseWorkspace(ledger.workspace.facts, context.state.remoteWorkspace?.data ?? null).data;
  if (context.state.remoteWorkspace || Object.keys(ledger.workspace.facts.records).length > 0) {
    const current = await context.workspace.read();
    await context.workspace.write(withLocalTrash(workspace, current?.data), current?.token ?? null);
    ledger.workspace.shown = workspace;
  }
  ledger.record = null;
  context.state.ledger = ledger;
  context.conflicts.open.clear();
  state.lastPulledAt = Date.now();
  state.outbox = [];
  state.files = {};
  await pullVaultConfig(context, state);
  await recordNoted(context);
  state.pendingTakes = {};
  for (const [docId, entry] of docs) if (!failedDocs.has(docId)) markSynced(context, entry.file, entry.revision);
  ledger.docs = Object.fromEntries(
    Object.entries(manifest.docs).flatMap(([docId, entry]) => {
      const base = agreedBase(entry);
      return base ? [[docId, base]] : [];
    }),
  );
  await saveLedger(context);
  await context.conflicts.save(context);
  await context.stateStore.save();
  return reportOf(total, outcomes, 'Downloaded');
}
