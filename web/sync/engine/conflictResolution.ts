// The user's choice in a conflict. Whatever side is chosen away stays
// recoverable: the remote revision of a document remains in its history,
// the local text of a document taken from the remote is uploaded as a
// revision of its history first, and every version dropped (document text or
// workspace record) is kept in the conflict store's list of dropped versions.
import { VAULT_CONFIG_FILE } from '../../vault/layout/paths';
import { DOCUMENT_CHANGED } from '../../vault/repository/documentRepository';
import { hasLocalChanges } from '../entryStamps';
import { versionObjectKey } from '../remoteLayout';
import { nextStamp } from '../stamps';
import { joinWorkspaceFacts, resolveRecord } from '../workspaceFacts';
import type { SyncConflict } from './conflictStore';
import { noteDocument, recordNoted, requireManifest, setStatus, vaultIdOf, type SyncContext } from './engineContext';
import { isPurged, removeLocal, takeRemote, titleOf, writeOnTopOfRemote } from './documentSync';
import { loadLedger, saveLedger } from './ledger';
import { readRemoteManifest } from './remoteManifest';
import { resolveVaultConfigConflict } from './vaultConfigSync';

/** A document conflict settled for the local side: a new revision on top of whatever the remote holds. */
async function keepLocal(context: SyncContext, docId: string, conflict: SyncConflict): Promise<void> {
  const current = requireManifest(context).docs[docId];
  if (!current) throw new Error('Document not found in manifest');
  // As it is now: an edit made while the remote is read makes the write below fail its check instead of going under.
  const local = { ...current };
  const { manifest: remote } = await readRemoteManifest(context);
  const ledger = await loadLedger(context);
  const listed = remote?.docs[docId] ?? null;
  const remoteEntry = listed && !isPurged(ledger, docId, listed) ? listed : null;
  if (conflict.remoteContent) context.conflicts.keepDropped({ key: docId, kind: 'document', label: titleOf(context, docId), value: conflict.remoteContent });
  if (!remoteEntry) {
    // Purged remotely: published again as a document of its own, after the purge.
    await context.vault.runExclusive(docId, async () => {
      const current = requireManifest(context).docs[docId];
      if (current) delete current.syncBase;
    });
    noteDocument(context, docId);
    await recordNoted(context);
    setStatus(context, local.file, { state: 'pending' });
    return;
  }
  if (!(await writeOnTopOfRemote(context, docId, local, remoteEntry, conflict.localContent))) throw new Error(DOCUMENT_CHANGED);
  const entry = requireManifest(context).docs[docId];
  if (!entry) throw new Error('Document not found in manifest after rebase');
  setStatus(context, entry.file, { state: 'pending' });
  await recordNoted(context);
}

/** A document conflict settled for the remote side; the local revision goes into the history first. */
async function keepRemote(context: SyncContext, docId: string, conflict: SyncConflict): Promise<void> {
  const current = requireManifest(context).docs[docId];
  // As it is now, as in keepLocal.
  const local = current ? { ...current } : null;
  const { manifest: remote } = await readRemoteManifest(context);
  const ledger = await loadLedger(context);
  const listed = remote?.docs[docId] ?? null;
  const remoteEntry = listed && !isPurged(ledger, docId, listed) ? listed : null;
  if (local) {
    context.conflicts.keepDropped({ key: docId, kind: 'document', label: titleOf(context, docId), value: conflict.localContent });
    if (hasLocalChanges(local)) {
      await context.remote.uploadVaultFile(versionObjectKey(vaultIdOf(context), docId, local.revisionId), local.file);
    }
  }
  if (remoteEntry) {
    if (!(await takeRemote(context, docId, local?.revisionId ?? null, remoteEntry))) throw new Error(DOCUMENT_CHANGED);
  } else if (local) {
    if (!(await removeLocal(context, docId, local.revisionId))) throw new Error(DOCUMENT_CHANGED);
    const manifest = requireManifest(context);
    manifest.nodes = manifest.nodes.filter((node) => node.id !== docId);
    context.state.noted.tree = true;
    delete ledger.docs[docId];
  }
  await recordNoted(context);
  await saveLedger(context);
}

/** A workspace record in conflict settled for one of its versions (by its index in the conflict). */
async function keepWorkspaceVersion(context: SyncContext, conflict: SyncConflict, choice: number): Promise<void> {
  const versions = conflict.record?.versions ?? [];
  const chosen = versions[choice];
  if (!chosen) throw new Error('No such version');
  const ledger = await loadLedger(context);
  const stamp = nextStamp(context.options.deviceId(), ledger.clock, Date.now());
  ledger.clock = stamp[0];
  ledger.workspace.facts = joinWorkspaceFacts(
    ledger.workspace.facts,
    resolveRecord(ledger.workspace.facts, conflict.docId, chosen.value as never, context.options.deviceId(), stamp),
  );
  for (const [i, version] of versions.entries()) {
    if (i !== choice) context.conflicts.keepDropped({ key: conflict.docId, kind: 'workspace', label: conflict.relativePath, value: version.value });
  }
  await saveLedger(context);
}

/**
 * Settles one conflict. Documents and "vault.json": "local" keeps this
 * device's side, anything else the remote's. A workspace record: "local"
 * keeps the version shown, "remote" the other one, a number the version of
 * that index.
 */
export async function resolveConflict(context: SyncContext, key: string, choice: string | number): Promise<void> {
  if (!context.vault.isUnlocked() || !context.vault.manifest() || !context.vault.vaultId()) throw new Error('Vault is locked');
  const conflict = context.conflicts.open.get(key);
  if (!conflict) return;
  if (conflict.kind === 'workspace') {
    await keepWorkspaceVersion(context, conflict, typeof choice === 'number' ? choice : choice === 'local' ? 0 : 1);
  } else if (conflict.kind === 'file' && key === VAULT_CONFIG_FILE) {
    await resolveVaultConfigConflict(context, await context.stateStore.load(), choice === 'local' ? 'local' : 'remote');
    await context.stateStore.save();
  } else if (choice === 'local') {
    await keepLocal(context, key, conflict);
  } else {
    await keepRemote(context, key, conflict);
  }
  context.conflicts.open.delete(key);
  await context.conflicts.save(context);
}
