// Documents between the local and the remote manifest: what to do with each
// (by revision ancestry and the purges known), and doing it: taking the
// remote revision, merging both sides three-way, removing what the remote
// side purged, or recording a conflict.
import { contentHash } from '../../vault/crypto/contentHash';
import type { DocumentEntry, Manifest } from '../../vault/layout/manifest';
import { docFilePath, parentDirOf, trashFilePath } from '../../vault/layout/paths';
import { DOCUMENT_CHANGED } from '../../vault/repository/documentRepository';
import { agreedBase, hasLocalChanges, localDocument, remoteDocument, remoteStamp, takenEntry } from '../entryStamps';
import { isSafeDocumentId, objectKey, versionObjectKey } from '../remoteLayout';
import {
  CONFLICT_MERGE_FAILED,
  CONFLICT_MISSING_BASE,
  CONFLICT_REMOTE_DELETED,
  decideDocument,
  mergedBase,
  relate,
  writerOf,
  type ConflictReason,
  type DocumentAction,
  type SyncStamp,
} from '../revisionAncestry';
import {
  logger,
  markSynced,
  messageOf,
  noteDocument,
  noteRemoved,
  requireManifest,
  setStatus,
  stagingPath,
  vaultIdOf,
  type SyncContext,
} from './engineContext';
import type { SyncState } from '../syncStateStore';
import type { Ledger, Tombstone } from './ledger';
import { remoteDocumentContent, revisionContent } from './remoteManifest';

/** What to do with a document, beyond the ancestry decisions. */
export type DocumentStep =
  | DocumentAction
  /** Purged elsewhere, unchanged here: it goes here too. */
  | { kind: 'remove' }
  /**
   * The remote revision is this device's own publication, made before its
   * confirmation was recorded (the app stopped in between): the local
   * revision grew from it, so it becomes the agreed base and the local
   * revision goes up on top.
   */
  | { kind: 'rebase' };

/** Whether a purge covers a revision: the purged one or an older one. */
export function purgeCovers(stones: readonly Tombstone[] | undefined, stamp: SyncStamp): boolean {
  return (stones ?? []).some((stone) => {
    const relation = relate(stamp, stone);
    return relation.kind === 'same' || relation.kind === 'behind';
  });
}

/** Whether the remote manifest's entry is one a purge removed: it is gone, whatever the manifest still says. */
export function isPurged(ledger: Ledger, docId: string, entry: DocumentEntry): boolean {
  return purgeCovers(ledger.purges[docId], remoteStamp(entry));
}

/**
 * One document's step. No remote manifest at all is an empty remote, never
 * a deletion of everything; a document missing from the remote manifest
 * that no purge covers was lost to a stale overwrite, and goes up again.
 */
export function decideStep(
  ledger: Ledger,
  docId: string,
  local: DocumentEntry | null,
  remoteManifest: Manifest | null,
  device: string,
): DocumentStep {
  const listed = remoteManifest?.docs[docId] ?? null;
  const remoteEntry = listed && !isPurged(ledger, docId, listed) ? listed : null;
  if (local && !remoteManifest) return { kind: 'publish' };
  if (local && !remoteEntry) {
    const base = agreedBase(local);
    const purged = purgeCovers(ledger.purges[docId], base ?? { revisionId: local.revisionId, clock: {} });
    if (!purged) return { kind: 'publish' };
    return hasLocalChanges(local) ? { kind: 'conflict', reason: CONFLICT_REMOTE_DELETED } : { kind: 'remove' };
  }
  if (local && remoteEntry && hasLocalChanges(local) && local.revisionId !== remoteEntry.revisionId && writerOf(remoteEntry.revisionId) === device) {
    const base = agreedBase(local);
    const relation = base ? relate(remoteStamp(remoteEntry), base).kind : 'descends';
    if (relation === 'descends' || local.parentRevisionId === remoteEntry.revisionId) return { kind: 'rebase' };
  }
  // A local revision with the remote revision's very text changed nothing the remote lacks.
  if (local && remoteEntry && hasLocalChanges(local) && local.revisionId !== remoteEntry.revisionId && local.contentHash && local.contentHash === remoteEntry.contentHash) {
    return { kind: 'take' };
  }
  const action = decideDocument(local && localDocument(local), remoteEntry && remoteDocument(remoteEntry));
  return action.kind === 'gone' ? { kind: 'publish' } : action;
}

// --- conflicts -------------------------------------------------------------------------------

export async function recordDocumentConflict(
  context: SyncContext,
  docId: string,
  local: DocumentEntry | null,
  remoteEntry: DocumentEntry | null,
  reason: ConflictReason,
  contents?: { local: string; remote: string },
): Promise<void> {
  const localContent = contents?.local ?? (local ? await context.vault.readDocumentContent(docId).catch(() => '') : '');
  const remoteContent =
    contents?.remote ?? (remoteEntry ? await remoteDocumentContent(context, docId, remoteEntry).catch(() => '') : '');
  const relativePath = local?.file ?? remoteEntry?.file ?? docFilePath(docId);
  context.conflicts.open.set(docId, {
    kind: 'document',
    docId,
    relativePath,
    localRevision: local?.revisionId ?? 'local',
    remoteRevision: remoteEntry?.revisionId ?? '',
    localContent,
    remoteContent,
    detectedAt: Date.now(),
    reason,
  });
  setStatus(context, relativePath, { state: 'error', lastError: reason });
  logger.warn(`Conflict on document ${docId}: ${reason}`);
}

function knownConflict(context: SyncContext, docId: string, local: DocumentEntry | null, remoteEntry: DocumentEntry | null): boolean {
  const known = context.conflicts.open.get(docId);
  return (
    known !== undefined &&
    known.localRevision === (local?.revisionId ?? 'local') &&
    known.remoteRevision === (remoteEntry?.revisionId ?? '')
  );
}

// --- applying remote documents ---------------------------------------------------------------

/**
 * Replaces the local document with the remote revision: downloaded next to
 * its place, then moved there while no local write of it runs, and only if
 * the local revision is still the one the decision was made on.
 */
export async function takeRemote(context: SyncContext, docId: string, expectedRevisionId: string | null, entry: DocumentEntry): Promise<boolean> {
  const files = context.vault.files();
  const target = entry.file;
  if (target !== docFilePath(docId) && target !== trashFilePath(docId)) throw new Error(`Invalid remote document path: ${target}`);
  const parent = parentDirOf(target);
  if (parent) await files.mkdir(parent);
  const staged = stagingPath(context, target);
  const id = vaultIdOf(context);
  const found =
    (await context.remote.downloadToVaultFile(versionObjectKey(id, docId, entry.revisionId), staged)) ||
    (await context.remote.downloadToVaultFile(objectKey(id, target), staged));
  if (!found) throw new Error(`Failed to download remote document: ${target}`);
  const applied = await context.vault.runExclusive(docId, async () => {
    const manifest = requireManifest(context);
    const current = manifest.docs[docId];
    if ((current?.revisionId ?? null) !== expectedRevisionId) return false;
    context.vault.markLocalWrite(target);
    await files.rename(staged, target);
    if (current && current.file !== target) {
      context.vault.markLocalWrite(current.file);
      await files.delete(current.file).catch(() => {});
    }
    manifest.docs[docId] = takenEntry(entry);
    context.vault.dropDocumentKey(docId);
    noteDocument(context, docId);
    return true;
  });
  if (!applied) {
    await files.delete(staged).catch(() => {});
    return false;
  }
  context.conflicts.open.delete(docId);
  markSynced(context, target, entry.revision);
  return true;
}

/**
 * After a restore: the documents came as the bucket's files held them, which
 * may be another revision than the manifest names (a file uploaded by a
 * device whose manifest then lost the race). Each whose text does not match
 * its entry is replaced by the copy of the revision its entry names.
 */
export async function checkRestoredDocuments(context: SyncContext): Promise<void> {
  const manifest = requireManifest(context);
  const files = context.vault.files();
  const id = vaultIdOf(context);
  for (const [docId, entry] of Object.entries(manifest.docs)) {
    if (!isSafeDocumentId(docId)) continue;
    const text = await context.vault.readDocumentContent(docId).catch(() => null);
    if (text !== null && (await contentHash(text)) === entry.contentHash) continue;
    const staged = stagingPath(context, entry.file);
    if (!(await context.remote.downloadToVaultFile(versionObjectKey(id, docId, entry.revisionId), staged))) continue;
    await context.vault.runExclusive(docId, async () => {
      context.vault.markLocalWrite(entry.file);
      await files.rename(staged, entry.file);
      context.vault.dropDocumentKey(docId);
    });
    logger.warn(`Restored ${entry.file} held another revision than its entry; the named revision is in place now`);
  }
}

/** Removes a local document the remote side deleted; false when it changed meanwhile. */
export async function removeLocal(context: SyncContext, docId: string, expectedRevisionId: string): Promise<boolean> {
  const files = context.vault.files();
  return context.vault.runExclusive(docId, async () => {
    const manifest = requireManifest(context);
    const current = manifest.docs[docId];
    if (!current || current.revisionId !== expectedRevisionId) return false;
    context.vault.markLocalWrite(current.file);
    await files.delete(current.file).catch(() => {});
    delete manifest.docs[docId];
    context.vault.dropDocumentKey(docId);
    context.status.delete(current.file);
    context.conflicts.open.delete(docId);
    noteRemoved(context, docId, current.file);
    return true;
  });
}

export function titleOf(context: SyncContext, docId: string): string {
  return context.vault.manifest()?.nodes.find((node) => node.id === docId)?.name ?? '';
}

/** A new local revision with `content` made on top of the remote one: what the next flush publishes. */
export async function writeOnTopOfRemote(
  context: SyncContext,
  docId: string,
  local: DocumentEntry,
  remoteEntry: DocumentEntry,
  content: string,
): Promise<boolean> {
  const syncBase = mergedBase(remoteStamp(remoteEntry), agreedBase(local));
  const state = await context.stateStore.load();
  state.pendingMerges[docId] = { contentHash: await contentHash(content), parentRevisionId: remoteEntry.revisionId, syncBase };
  await context.stateStore.save();
  try {
    await context.vault.writeDocumentContent(docId, titleOf(context, docId), content, {
      queueRemote: true,
      parentRevisionId: remoteEntry.revisionId,
      expectRevisionId: local.revisionId,
      syncBase,
    });
  } catch (error) {
    if (messageOf(error) === DOCUMENT_CHANGED) return false;
    throw error;
  }
  noteDocument(context, docId);
  return true;
}

/** Both sides changed the document: merge three-way over the content of `baseRevisionId`. */
async function mergeDocument(context: SyncContext, docId: string, local: DocumentEntry, remoteEntry: DocumentEntry, baseRevisionId: string): Promise<void> {
  const localContent = await context.vault.readDocumentContent(docId);
  const remoteContent = await remoteDocumentContent(context, docId, remoteEntry);
  const baseContent =
    baseRevisionId === local.revisionId ? localContent : await revisionContent(context, docId, baseRevisionId, [remoteEntry, local]);
  const contents = { local: localContent, remote: remoteContent };
  if (baseContent === null) {
    await recordDocumentConflict(context, docId, local, remoteEntry, CONFLICT_MISSING_BASE, contents);
    return;
  }
  const result = await context.options.merge(baseContent, localContent, remoteContent);
  if (result.conflict) {
    await recordDocumentConflict(context, docId, local, remoteEntry, CONFLICT_MERGE_FAILED, contents);
    return;
  }
  if (result.merged === remoteContent) {
    // Everything the local side changed is in the remote revision already.
    await takeRemote(context, docId, local.revisionId, remoteEntry);
    return;
  }
  await writeOnTopOfRemote(context, docId, local, remoteEntry, result.merged);
  context.conflicts.open.delete(docId);
}

/** The remote already holds the local revision: record it as agreed. */
export function adopt(context: SyncContext, docId: string, remoteEntry: DocumentEntry): void {
  const local = context.vault.manifest()?.docs[docId];
  if (!local || local.revisionId !== remoteEntry.revisionId) return;
  local.syncBase = remoteStamp(remoteEntry);
  local.lastSyncedRevision = local.revision;
  noteDocument(context, docId);
  markSynced(context, local.file, local.revision);
}

/**
 * Does one document's step, decided on `local` (the entry as it was then);
 * publishing is left to the caller. A write of the document since makes
 * each change of it fail its check, to be decided again by the next round.
 */
export async function applyStep(
  context: SyncContext,
  docId: string,
  remoteManifest: Manifest | null,
  step: DocumentStep,
  local: DocumentEntry | null,
): Promise<void> {
  const remoteEntry = remoteManifest?.docs[docId] ?? null;
  // A conflict already recorded between these two revisions waits for the user; nothing to fetch again.
  if ((step.kind === 'merge' || step.kind === 'conflict') && knownConflict(context, docId, local, remoteEntry)) return;
  switch (step.kind) {
    case 'none':
    case 'gone':
      context.conflicts.open.delete(docId);
      return;
    case 'publish':
      if (local) setStatus(context, local.file, { state: 'pending' });
      return;
    case 'adopt':
      adopt(context, docId, remoteEntry!);
      return;
    case 'take':
      await takeRemote(context, docId, local?.revisionId ?? null, remoteEntry!);
      return;
    case 'merge':
      await mergeDocument(context, docId, local!, remoteEntry!, step.baseRevisionId);
      return;
    case 'conflict':
      await recordDocumentConflict(context, docId, local, step.reason === CONFLICT_REMOTE_DELETED ? null : remoteEntry, step.reason);
      return;
    case 'remove':
      await removeLocal(context, docId, local!.revisionId);
      return;
    case 'rebase':
      await context.vault.runExclusive(docId, async () => {
        const current = context.vault.manifest()?.docs[docId];
        if (current) current.syncBase = remoteStamp(remoteEntry!);
      });
      noteDocument(context, docId);
      return;
  }
}

/** What the document's file holds, with its hash; null when it cannot be read. */
async function readWithHash(context: SyncContext, docId: string): Promise<{ content: string; hash: string } | null> {
  const content = await context.vault.readDocumentContent(docId).catch(() => null);
  return content === null ? null : { content, hash: await contentHash(content) };
}

/**
 * The documents a crash cut off while their remote revision moved in: the
 * file is in place (its text is the remote revision's) while the entry the
 * start found (the old one, or one it raised as an edit of this device) is
 * not; the entry becomes the remote one. Likewise a merge whose text landed
 * while its entry did not: the merged text is written again, standing on the
 * remote revision as the merge's own entry would have.
 */
export async function settleInterruptedTakes(context: SyncContext, state: SyncState): Promise<void> {
  const manifest = requireManifest(context);
  for (const [docId, taken] of Object.entries(state.pendingTakes)) {
    const local = manifest.docs[docId];
    const seen = local?.revisionId;
    if (!local || seen === taken.revisionId || (await readWithHash(context, docId))?.hash !== taken.contentHash) continue;
    const settled = await context.vault.runExclusive(docId, async () => {
      // A write of the document since its file was read is an edit made here, on top of what it showed.
      if (manifest.docs[docId]?.revisionId !== seen) return false;
      manifest.docs[docId] = takenEntry(taken);
      context.vault.dropDocumentKey(docId);
      return true;
    });
    if (!settled) continue;
    noteDocument(context, docId);
    logger.warn(`Document ${docId} was being taken from the remote when the app stopped; its remote revision is in place`);
  }
  for (const [docId, merge] of Object.entries(state.pendingMerges)) {
    const local = manifest.docs[docId];
    if (!local || local.parentRevisionId === merge.parentRevisionId) continue;
    const seen = local.revisionId;
    const file = await readWithHash(context, docId);
    if (file?.hash !== merge.contentHash) continue;
    try {
      await context.vault.writeDocumentContent(docId, titleOf(context, docId), file.content, {
        queueRemote: true,
        parentRevisionId: merge.parentRevisionId,
        expectRevisionId: seen,
        syncBase: merge.syncBase,
      });
    } catch (error) {
      if (messageOf(error) === DOCUMENT_CHANGED) continue;
      throw error;
    }
    noteDocument(context, docId);
    logger.warn(`Document ${docId} was being merged when the app stopped; the merge is in place`);
  }
  state.pendingTakes = {};
  state.pendingMerges = {};
}

/**
 * Publications whose manifest may have landed without this device recording
 * the agreement (it stopped, or the answer was lost): one the remote revision
 * holds becomes the agreed base of the local revision, which grew from it.
 * The next merge then starts from the publication, not from the agreement
 * before it, which would count this device's published change as its own
 * again and clash with the other devices' later edits of the same lines.
 */
export async function settleInterruptedPublications(context: SyncContext, state: SyncState, remoteManifest: Manifest | null): Promise<void> {
  for (const [docId, published] of Object.entries(state.pendingPublications)) {
    const remoteEntry = remoteManifest?.docs[docId];
    if (!remoteEntry) continue;
    const held = relate(remoteStamp(remoteEntry), published).kind;
    if (held !== 'same' && held !== 'descends') continue;
    const settled = await context.vault.runExclusive(docId, async () => {
      const local = context.vault.manifest()?.docs[docId];
      const base = local ? agreedBase(local) : null;
      if (!local || base?.revisionId === published.revisionId) return false;
      if (base && relate(published, base).kind !== 'descends') return false;
      local.syncBase = published;
      return true;
    });
    if (settled) noteDocument(context, docId);
  }
  state.pendingPublications = {};
}

/**
 * Brings every document in `docIds` in line with the remote manifest except
 * what is to be published; one failing document does not stop the others,
 * and the first failure is thrown at the end. Gives the documents to publish.
 * The remote revisions about to be taken are noted first (see
 * settleInterruptedTakes).
 */
export async function reconcileDocuments(
  context: SyncContext,
  ledger: Ledger,
  state: SyncState,
  docIds: Iterable<string>,
  remoteManifest: Manifest | null,
): Promise<string[]> {
  let failure: unknown = null;
  const toPublish: string[] = [];
  const steps: [string, DocumentStep, DocumentEntry | null][] = [];
  for (const docId of docIds) {
    if (!isSafeDocumentId(docId)) {
      logger.warn('Skipping a document id that cannot name a file');
      continue;
    }
    const current = context.vault.manifest()?.docs[docId];
    // A copy: the entry itself changes with every write, and the step must be checked against the revision it was decided on.
    const local = current ? { ...current } : null;
    steps.push([docId, decideStep(ledger, docId, local, remoteManifest, context.options.deviceId()), local]);
  }
  const takes = steps.filter(([, step]) => step.kind === 'take' || step.kind === 'merge');
  if (takes.length > 0 && remoteManifest) {
    for (const [docId] of takes) state.pendingTakes[docId] = remoteManifest.docs[docId]!;
    await context.stateStore.save();
  }
  for (const [docId, step, local] of steps) {
    try {
      if (step.kind === 'publish' || step.kind === 'rebase') toPublish.push(docId);
      await applyStep(context, docId, remoteManifest, step, local);
    } catch (error) {
      const path = context.vault.manifest()?.docs[docId]?.file ?? remoteManifest?.docs[docId]?.file ?? docFilePath(docId);
      setStatus(context, path, { state: 'error', lastError: messageOf(error) });
      logger.error(`Failed to sync document ${docId}`, error);
      failure ??= error;
    }
  }
  if (failure) throw failure;
  return toPublish;
}
