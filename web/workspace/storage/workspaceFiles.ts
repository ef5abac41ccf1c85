// The workspace's two files in the vault: the sealed data
// ("dev-workspace/workspace.enc", sealed text under the workspace sub-key)
// and the plain project summary ("dev-workspace/meta.json").
import { cryptoService, withKey } from '../../vault/crypto/cryptoService';
import type { SealedText } from '../../vault/crypto/sealing';
import { BACKUPS_DIR, DEV_WORKSPACE_DIR, WORKSPACE_DATA_FILE, WORKSPACE_META_FILE } from '../../vault/layout/paths';
import type { WriteVaultTextOptions } from '../../vault/repository/documentRepository';
import { isRecord } from '../model/fieldValues';
import type { ProjectSummary, WorkspaceData } from '../model/types';

export { DEV_WORKSPACE_DIR, WORKSPACE_DATA_FILE, WORKSPACE_META_FILE };

/** The context of the workspace sub-key of the master key. */
export const WORKSPACE_KEY_CONTEXT = 'dev-workspace-v2';

/** What the workspace needs of the vault: the host's file commands and the repository's text write. */
export interface WorkspaceVaultFiles {
  exists(path: string): Promise<boolean>;
  mkdir(path: string): Promise<void>;
  readText(path: string): Promise<string>;
  writeVaultText(path: string, text: string, options?: WriteVaultTextOptions): Promise<void>;
}

/** The workspace file exists but cannot be read, parsed or opened. */
export class WorkspaceReadError extends Error {
  override name = 'WorkspaceReadError';
}

const decoder = new TextDecoder();

/**
 * The text of a vault file, or null when there is no such file. A failed
 * read of a file that exists is thrown: it must never pass for a missing one.
 */
async function readIfPresent(files: WorkspaceVaultFiles, path: string): Promise<string | null> {
  try {
    return await files.readText(path);
  } catch (error) {
    if (!(await files.exists(path))) return null;
    throw new WorkspaceReadError(`${path}: ${error instanceof Error ? error.message : String(error)}`);
  }
}

function isSealedText(value: unknown): value is SealedText {
  return isRecord(value) && typeof value.nonce === 'string' && typeof value.ciphertext === 'string';
}

async function withWorkspaceKey<T>(masterKey: Uint8Array, use: (key: Uint8Array) => Promise<T>): Promise<T> {
  return withKey(await cryptoService.deriveSubKey(masterKey, WORKSPACE_KEY_CONTEXT), use);
}

/** The plaintext record of the sealed file (not yet upgraded or normalised), or null when there is no file. */
export async function readWorkspaceData(files: WorkspaceVaultFiles, masterKey: Uint8Array): Promise<unknown | null> {
  const text = await readIfPresent(files, WORKSPACE_DATA_FILE);
  if (text === null) return null;
  let sealed: unknown;
  try {
    sealed = JSON.parse(text);
  } catch {
    sealed = null;
  }
  if (!isSealedText(sealed)) throw new WorkspaceReadError(`工作区文件解析失败: ${WORKSPACE_DATA_FILE}`);
  const plaintext = await withWorkspaceKey(masterKey, async (key) => {
    try {
      return await cryptoService.decryptToBytes(sealed, key);
    } catch (error) {
      throw new WorkspaceReadError(`${WORKSPACE_DATA_FILE}: ${error instanceof Error ? error.message : String(error)}`);
    }
  });
  try {
    return JSON.parse(decoder.decode(plaintext));
  } catch {
    throw new WorkspaceReadError(`工作区文件解密后内容损坏: ${WORKSPACE_DATA_FILE}`);
  } finally {
    plaintext.fill(0);
  }
}

/** A text sealed under the workspace sub-key. */
export function sealWorkspaceText(text: string, masterKey: Uint8Array): Promise<SealedText> {
  return withWorkspaceKey(masterKey, (key) => cryptoService.encrypt(text, key));
}

/** A text sealed by `sealWorkspaceText`; throws when it was sealed under another key. */
export function openWorkspaceText(sealed: SealedText, masterKey: Uint8Array): Promise<string> {
  return withWorkspaceKey(masterKey, (key) => cryptoService.decrypt(sealed, key));
}

/** The JSON text of the sealed record that holds the data. */
export async function sealWorkspaceData(data: WorkspaceData, masterKey: Uint8Array): Promise<string> {
  return JSON.stringify(await sealWorkspaceText(JSON.stringify(data), masterKey));
}

/** The stored project summary, or null when it is missing or not JSON (it is rebuilt from the data anyway). */
export async function readProjectSummary(files: WorkspaceVaultFiles): Promise<unknown | null> {
  const text = await readIfPresent(files, WORKSPACE_META_FILE).catch(() => null);
  if (text === null) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export function serializeProjectSummary(summary: ProjectSummary): string {
  return `${JSON.stringify(summary, null, 2)}\n`;
}

/** Why a copy of the sealed file is kept before the file is replaced. */
export type WorkspaceBackupReason = 'upgrade' | 'import';

/**
 * Where the copy goes: "backups/workspace-" + reason + "-" + milliseconds
 * since the epoch + ".enc". The copy is "dev-workspace/workspace.enc" byte
 * for byte (the same sealed record, under the same workspace sub-key), kept
 * on this device only: it is never queued for upload.
 */
export function workspaceBackupPath(reason: WorkspaceBackupReason, nowMs: number): string {
  return `${BACKUPS_DIR}/workspace-${reason}-${nowMs}.enc`;
}

/** Copies the sealed file before an upgrade or an import replaces it; the copy's path, or null when there was no file. */
export async function backupWorkspaceFile(files: WorkspaceVaultFiles, reason: WorkspaceBackupReason, nowMs: number): Promise<string | null> {
  const text = await readIfPresent(files, WORKSPACE_DATA_FILE);
  if (text === null) return null;
  const path = workspaceBackupPath(reason, nowMs);
  await files.writeVaultText(path, text, { queueRemote: false });
  return path;
}
