// "vault.json" between the vault folder and the bucket: uploaded when it
// changed here and the remote one did not change since both agreed on it,
// taken from the bucket when only the remote one changed (a password change
// on another device) and it passes the checks of incomingVaultConfig, kept
// apart as a conflict when both changed. The file it replaces is kept in
// "backups/vault-<ms>.json".
import { contentHash } from '../../vault/crypto/contentHash';
import { BACKUPS_DIR, VAULT_CONFIG_FILE } from '../../vault/layout/paths';
import { base64ToBytes, utf8Text } from '../../vault/repository/codec';
import { checkIncomingVaultConfig } from '../incomingVaultConfig';
import { CONFLICT_REMOTE_CHANGED } from '../revisionAncestry';
import { objectKey } from '../remoteLayout';
import type { WriteConditions } from '../remoteStore';
import type { FileSyncState, SyncState } from '../syncStateStore';
import { logger, markSynced, setStatus, vaultIdOf, type SyncContext } from './engineContext';

export function configBackupPath(now: number): string {
  return `${BACKUPS_DIR}/vault-${now}.json`;
}

interface RemoteText {
  text: string;
  hash: string;
  etag: string | null;
}

async function remoteConfig(context: SyncContext, agreedEtag: string | undefined): Promise<RemoteText | null | 'unchanged'> {
  const object = await context.remote.get(objectKey(vaultIdOf(context), VAULT_CONFIG_FILE), agreedEtag);
  if (!object || object === 'unchanged') return object;
  const text = utf8Text(await base64ToBytes(object.base64));
  return { text, hash: await contentHash(text), etag: object.etag };
}

function recordConflict(context: SyncContext, localContent: string, remoteContent: string): void {
  context.conflicts.open.set(VAULT_CONFIG_FILE, {
    kind: 'file',
    docId: VAULT_CONFIG_FILE,
    relativePath: VAULT_CONFIG_FILE,
    localRevision: 'local',
    remoteRevision: 'remote',
    localContent,
    remoteContent,
    detectedAt: Date.now(),
    reason: CONFLICT_REMOTE_CHANGED,
  });
  setStatus(context, VAULT_CONFIG_FILE, { state: 'error', lastError: CONFLICT_REMOTE_CHANGED });
}

function agreed(hash: string, etag: string | null, now = Date.now()): FileSyncState {
  return { baseContentHash: hash, localContentHash: hash, dirty: false, lastSyncedAt: now, ...(etag ? { remoteEtag: etag } : {}) };
}

/** Notes a change of the local file that was never queued (made while sync was off). */
export async function noteLocalConfig(context: SyncContext, state: SyncState): Promise<void> {
  const files = context.vault.files();
  if (!(await files.exists(VAULT_CONFIG_FILE))) return;
  const hash = await contentHash(await files.readText(VAULT_CONFIG_FILE));
  const known = state.files[VAULT_CONFIG_FILE];
  if (known && (known.dirty || known.baseContentHash === hash)) return;
  state.files[VAULT_CONFIG_FILE] = {
    baseContentHash: known?.baseContentHash ?? '',
    localContentHash: hash,
    dirty: true,
    lastSyncedAt: known?.lastSyncedAt ?? 0,
    ...(known?.remoteEtag ? { remoteEtag: known.remoteEtag } : {}),
  };
}

/** Takes a remote "vault.json" that changed while the local one did not; gives whether it was taken. */
export async function pullVaultConfig(context: SyncContext, state: SyncState): Promise<boolean> {
  const known = state.files[VAULT_CONFIG_FILE];
  if (known?.dirty || context.conflicts.open.has(VAULT_CONFIG_FILE)) return false;
  const remote = await remoteConfig(context, known?.remoteEtag);
  if (!remote || remote === 'unchanged') return false;
  const files = context.vault.files();
  const localText = (await files.exists(VAULT_CONFIG_FILE)) ? await files.readText(VAULT_CONFIG_FILE) : null;
  const localHash = localText === null ? null : await contentHash(localText);
  if (remote.hash === localHash) {
    state.files[VAULT_CONFIG_FILE] = agreed(remote.hash, remote.etag);
    return false;
  }
  if (localHash !== null && localHash !== known?.baseContentHash && known?.baseContentHash) {
    recordConflict(context, localText ?? '', remote.text);
    return false;
  }
  const check = checkIncomingVaultConfig(remote.text, vaultIdOf(context));
  if (!check.ok) {
    logger.error(`The vault configuration in the bucket is not taken: ${check.reason}`);
    setStatus(context, VAULT_CONFIG_FILE, { state: 'error', lastError: check.reason });
    return false;
  }
  if (localText !== null) {
    const backup = configBackupPath(Date.now());
    await files.mkdir(BACKUPS_DIR);
    await files.writeText(backup, localText);
    logger.info('Vault configuration taken from the bucket; the previous one is kept among the backups');
  }
  context.vault.markLocalWrite(VAULT_CONFIG_FILE);
  await files.writeText(VAULT_CONFIG_FILE, remote.text);
  state.files[VAULT_CONFIG_FILE] = agreed(remote.hash, remote.etag);
  markSynced(context, VAULT_CONFIG_FILE);
  await context.vault.refreshVaultConfig();
  return true;
}

/** Uploads a changed local "vault.json" unless the remote one changed since both agreed on it. */
export async function publishVaultConfig(context: SyncContext, state: SyncState): Promise<void> {
  const file = state.files[VAULT_CONFIG_FILE];
  if (!file?.dirty || context.conflicts.open.has(VAULT_CONFIG_FILE)) return;
  const remote = await remoteConfig(context, file.remoteEtag);
  const localHash = file.localContentHash;
  if (remote && remote !== 'unchanged' && remote.hash !== file.baseContentHash && remote.hash !== localHash) {
    recordConflict(context, await context.vault.files().readText(VAULT_CONFIG_FILE).catch(() => ''), remote.text);
    return;
  }
  let etag = remote && remote !== 'unchanged' ? remote.etag : (file.remoteEtag ?? null);
  if (remote === 'unchanged' || remote?.hash !== localHash) {
    const conditions: WriteConditions = !context.state.conditionalWrites ? {} : etag ? { ifMatch: etag } : remote ? {} : { ifNoneMatch: '*' };
    etag = await context.remote.uploadVaultFile(objectKey(vaultIdOf(context), VAULT_CONFIG_FILE), VAULT_CONFIG_FILE, conditions);
  }
  const current = state.files[VAULT_CONFIG_FILE];
  if (current) {
    current.baseContentHash = localHash;
    current.lastSyncedAt = Date.now();
    if (etag) current.remoteEtag = etag;
    else delete current.remoteEtag;
    // A write while it uploaded queued a newer content: that one still waits.
    current.dirty = current.localContentHash !== localHash;
  }
  markSynced(context, VAULT_CONFIG_FILE);
}

/** The user chose a side of a "vault.json" conflict. */
export async function resolveVaultConfigConflict(context: SyncContext, state: SyncState, choice: 'local' | 'remote'): Promise<void> {
  const remote = await remoteConfig(context, undefined);
  const remoteFile = remote === 'unchanged' ? null : remote;
  const files = context.vault.files();
  const localText = await files.readText(VAULT_CONFIG_FILE);
  if (choice === 'local' || !remoteFile) {
    // Agreed on what the remote holds now, so the local file may replace it.
    state.files[VAULT_CONFIG_FILE] = {
      baseContentHash: remoteFile?.hash ?? '',
      localContentHash: await contentHash(localText),
      dirty: true,
      lastSyncedAt: 0,
      ...(remoteFile?.etag ? { remoteEtag: remoteFile.etag } : {}),
    };
    setStatus(context, VAULT_CONFIG_FILE, { state: 'pending' });
    return;
  }
  const check = checkIncomingVaultConfig(remoteFile.text, vaultIdOf(context));
  if (!check.ok) throw new Error(check.reason);
  const backup = configBackupPath(Date.now());
  await files.mkdir(BACKUPS_DIR);
  await files.writeText(backup, localText);
  context.vault.markLocalWrite(VAULT_CONFIG_FILE);
  await files.writeText(VAULT_CONFIG_FILE, remoteFile.text);
  state.files[VAULT_CONFIG_FILE] = agreed(remoteFile.hash, remoteFile.etag);
  markSynced(context, VAULT_CONFIG_FILE);
  await context.vault.refreshVaultConfig();
}
