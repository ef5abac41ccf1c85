// The workspace in a round: its records changed here since sync last showed
// them become facts of this device, the other devices' facts are joined in,
// and the workspace takes what the facts say, record by record. The
// workspace file in the bucket ("dev-workspace/workspace.enc", with the
// project summary "dev-workspace/meta.json") is what the facts describe, for
// a restore and for records from before facts were kept; a project
// selection is this device's own and never travels.
import { contentHash } from '../../vault/crypto/contentHash';
import { cryptoService } from '../../vault/crypto/cryptoService';
import { parentDirOf, WORKSPACE_DATA_FILE, WORKSPACE_META_FILE } from '../../vault/layout/paths';
import { base64ToBytes, utf8Text } from '../../vault/repository/codec';
import { isRecord } from '../../workspace/model/fieldValues';
import { emptyWorkspaceData, type ProjectSummary, type WorkspaceData } from '../../workspace/model/types';
import { sealWorkspaceData, serializeProjectSummary, WORKSPACE_KEY_CONTEXT } from '../../workspace/storage/workspaceFiles';
import { objectKey } from '../remoteLayout';
import { nextStamp } from '../stamps';
import {
  canonicalJson,
  diffWorkspace,
  highestWorkspaceTime,
  joinWorkspaceFacts,
  materialiseWorkspace,
  recordKey,
  recordsOf,
  carrySupersededRecords,
  type WorkspaceFacts,
} from '../workspaceFacts';
import { CONFLICT_WORKSPACE_RECORD, type SyncConflict } from './conflictStore';
import { stagingPath, vaultIdOf, withMasterKey, type SyncContext } from './engineContext';
import type { Ledger } from './ledger';

/** The workspace of this vault as the engine reads and writes it. */
export interface WorkspaceAccess {
  /** The workspace here, or null when the vault has none; `token` names the state it was read in. */
  read(): Promise<{ data: WorkspaceData; token: string } | null>;
  /** Replaces the workspace by `data` unless it changed since `token`; false when it did. */
  write(data: WorkspaceData, token: string | null): Promise<boolean>;
}

/** Stored workspace JSON as the data it holds, read as it is: normalising would differ between devices. */
export function asWorkspaceData(raw: unknown): WorkspaceData {
  const data = emptyWorkspaceData();
  if (!isRecord(raw)) return data;
  if (typeof raw.schemaVersion === 'number') data.schemaVersion = raw.schemaVersion;
  const list = <T>(value: unknown) => (Array.isArray(value) ? (value.filter(isRecord) as T[]) : []);
  data.projects = list(raw.projects);
  data.personalItems = list(raw.personalItems);
  if (isRecord(raw.projectItems)) {
    for (const [projectId, items] of Object.entries(raw.projectItems)) data.projectItems[projectId] = list(items);
  }
  data.projectDocumentLinks = list(raw.projectDocumentLinks);
  data.customTemplates = list(raw.customTemplates);
  data.trash = list(raw.trash);
  return data;
}

/**
 * The workspace the records give, holding the trash of the file it replaces:
 * sync merges records, and the trash is this device's own (what it deleted
 * stays restorable here).
 */
export function withLocalTrash(merged: WorkspaceData, local: WorkspaceData | undefined): WorkspaceData {
  return { ...merged, trash: local?.trash ?? [] };
}

async function openSealedWorkspace(context: SyncContext, text: string): Promise<WorkspaceData> {
  const sealed = JSON.parse(text) as { nonce: string; ciphertext: string };
  return withMasterKey(context, async (masterKey) => {
    const key = await cryptoService.deriveSubKey(masterKey, WORKSPACE_KEY_CONTEXT);
    try {
      const plain = await cryptoService.decryptToBytes(sealed, key);
      try {
        return asWorkspaceData(JSON.parse(utf8Text(plain)));
      } finally {
        plain.fill(0);
      }
    } finally {
      key.fill(0);
    }
  });
}

/** The workspace as the vault folder holds it: the sealed data file, its summary kept for this device's selection. */
export function fileWorkspaceAccess(context: SyncContext): WorkspaceAccess {
  const files = () => context.vault.files();
  return {
    async read() {
      const text = (await files().exists(WORKSPACE_DATA_FILE)) ? await files().readText(WORKSPACE_DATA_FILE) : null;
      if (text === null) return null;
      return { data: await openSealedWorkspace(context, text), token: await contentHash(text) };
    },
    async write(data, token) {
      const sealed = await withMasterKey(context, (key) => sealWorkspaceData(data, key));
      // The check and the write are one step of the file's queue: a save of the workspace made meanwhile is never written over.
      const wrote = await context.vault.replaceVaultText(WORKSPACE_DATA_FILE, async (current) =>
        (current === null ? null : await contentHash(current)) === token ? sealed : null,
      );
      if (!wrote) return false;
      const projects = new Set(data.projects.map((project) => project.id));
      await context.vault.replaceVaultText(WORKSPACE_META_FILE, async (current) =>
        summaryText(data, recentProjectsOf(current).filter((id) => projects.has(id))),
      );
      return true;
    },
  };
}

/** The projects this device opened last, as its summary file lists them; none when it cannot be read. */
function recentProjectsOf(summaryText: string | null): string[] {
  if (summaryText === null) return [];
  try {
    const summary = JSON.parse(summaryText) as Partial<ProjectSummary>;
    return Array.isArray(summary.recentProjectIds) ? summary.recentProjectIds.filter((id) => typeof id === 'string') : [];
  } catch {
    // A summary that is not JSON is rebuilt from the data.
    return [];
  }
}

function summaryText(data: WorkspaceData, recentProjectIds: string[]): string {
  return serializeProjectSummary({ projects: data.projects, recentProjectIds });
}

export interface RemoteWorkspace {
  data: WorkspaceData;
  /** Canonical hash of the data: equal workspaces give equal hashes whoever sealed them. */
  hash: string;
  etag: string | null;
}

/** The data hash that tells two workspaces apart: their records, nothing else. */
export async function workspaceHash(data: WorkspaceData): Promise<string> {
  return contentHash(canonicalJson([...recordsOf(data)].sort(([a], [b]) => (a < b ? -1 : 1))));
}

/** The workspace file in the bucket, read again only when it changed. */
export async function readRemoteWorkspace(context: SyncContext, cached: RemoteWorkspace | null): Promise<RemoteWorkspace | null> {
  const object = await context.remote.get(objectKey(vaultIdOf(context), WORKSPACE_DATA_FILE), cached?.etag ?? undefined);
  if (object === 'unchanged') return cached;
  if (!object) return null;
  const data = await openSealedWorkspace(context, utf8Text(await base64ToBytes(object.base64)));
  return { data, hash: await workspaceHash(data), etag: object.etag };
}

function conflictsOf(facts: WorkspaceFacts, data: WorkspaceData): SyncConflict[] {
  return materialiseWorkspace(facts, data).conflicts.map((conflict) => {
    const [shown, other] = conflict.versions;
    const label = (value: unknown) => (isRecord(value) && typeof value.name === 'string' ? value.name : conflict.id);
    return {
      kind: 'workspace' as const,
      docId: conflict.key,
      relativePath: label(shown?.value ?? other?.value),
      localRevision: '',
      remoteRevision: '',
      localContent: JSON.stringify(shown?.value ?? null, null, 2),
      remoteContent: JSON.stringify(other?.value ?? null, null, 2),
      detectedAt: Math.max(...conflict.versions.map((version) => version.stamp[0])),
      reason: CONFLICT_WORKSPACE_RECORD,
      record: {
        kind: conflict.kind,
        id: conflict.id,
        versions: conflict.versions.map((version) => ({ value: version.value, at: version.stamp[0], device: version.stamp[1] })),
      },
    };
  });
}

/**
 * The workspace before sync ever showed one here: unchanged since the last
 * agreement (earlier versions of sync kept its hash), the remote one holds;
 * otherwise its records that differ from the remote ones are this device's
 * changes. A remote record this device lacks is never taken for removed.
 */
function firstShown(local: { data: WorkspaceData } | null, localAgreed: boolean, remote: RemoteWorkspace | null): WorkspaceData | null {
  if (local && localAgreed) return local.data;
  if (!remote || !local) return null;
  const kept = recordsOf(local.data);
  const listed = remote.data;
  return {
    ...listed,
    projects: listed.projects.filter((project) => kept.has(recordKey('project', project.id))),
    personalItems: listed.personalItems.filter((item) => kept.has(recordKey('item', item.id))),
    projectItems: Object.fromEntries(
      Object.entries(listed.projectItems).map(([projectId, items]) => [projectId, items.filter((item) => kept.has(recordKey('item', item.id)))]),
    ),
    projectDocumentLinks: listed.projectDocumentLinks.filter((link) => kept.has(recordKey('link', link.id))),
    customTemplates: listed.customTemplates.filter((template) => kept.has(recordKey('template', template.id))),
  };
}

export interface WorkspaceStep {
  /** What the workspace here is to hold, over the file read as `token`; null when it holds it already. */
  show: { data: WorkspaceData; token: string | null } | null;
  /** What the bucket's workspace file should hold now; null when it already does or there is no workspace. */
  publish: WorkspaceData | null;
}

/**
 * One step of the workspace: local changes into the ledger, the facts of
 * `sources` joined in, the workspace here replaced by what the facts say,
 * and the conflicts set to those the facts hold.
 */
export async function syncWorkspace(
  context: SyncContext,
  access: WorkspaceAccess,
  ledger: Ledger,
  remote: RemoteWorkspace | null,
  sources: readonly WorkspaceFacts[],
  agreedHash: string | null,
): Promise<WorkspaceStep> {
  const local = await access.read();
  const stamp = nextStamp(context.options.deviceId(), ledger.clock, Date.now());
  const shownBefore = ledger.workspace.shown ?? firstShown(local, local !== null && local.token === agreedHash, remote);
  if (local) {
    const changes = diffWorkspace(ledger.workspace.facts, shownBefore, local.data, context.options.deviceId(), stamp, ledger.workspace.superseded);
    ledger.workspace.facts = joinWorkspaceFacts(ledger.workspace.facts, changes);
  }
  for (const facts of sources) ledger.workspace.facts = joinWorkspaceFacts(ledger.workspace.facts, facts);
  ledger.clock = Math.max(ledger.clock, highestWorkspaceTime(ledger.workspace.facts));
  const listed = remote?.data ?? local?.data ?? null;
  if (!listed && Object.keys(ledger.workspace.facts.records).length === 0) return { show: null, publish: null };
  const shown = materialiseWorkspace(ledger.workspace.facts, listed).data;
  context.conflicts.setWorkspaceConflicts(conflictsOf(ledger.workspace.facts, listed ?? emptyWorkspaceData()));

  const shownHash = await workspaceHash(shown);
  const due = !local || (await workspaceHash(local.data)) !== shownHash;
  // No file is an empty workspace: a save made from one holds none of the records shown here.
  ledger.workspace.superseded = carrySupersededRecords(ledger.workspace.superseded, local?.data ?? emptyWorkspaceData(), ledger.workspace.shown, shown);
  ledger.workspace.shown = shown;
  return {
    show: due ? { data: withLocalTrash(shown, local?.data), token: local?.token ?? null } : null,
    publish: remote?.hash === shownHash ? null : shown,
  };
}

/**
 * Writes what the step shows, once the ledger that knows it is saved: a
 * crash in between leaves the file as it was, which the ledger then holds
 * for superseded, not for changes made here. A workspace saved meanwhile
 * stays; the next round takes it. Gives whether the workspace here changed.
 */
export async function showWorkspace(access: WorkspaceAccess, step: WorkspaceStep): Promise<boolean> {
  return step.show ? access.write(step.show.data, step.show.token) : false;
}

/** Uploads the workspace file the facts describe, with its project summary (no selection: that is this device's own). */
export async function publishWorkspace(context: SyncContext, data: WorkspaceData): Promise<RemoteWorkspace> {
  const files = context.vault.files();
  const id = vaultIdOf(context);
  const dataStaged = stagingPath(context, WORKSPACE_DATA_FILE);
  const metaStaged = stagingPath(context, WORKSPACE_META_FILE);
  await files.mkdir(parentDirOf(WORKSPACE_DATA_FILE)!);
  await files.writeText(dataStaged, await withMasterKey(context, (key) => sealWorkspaceData(data, key)));
  await files.writeText(metaStaged, summaryText(data, []));
  try {
    const etag = await context.remote.uploadVaultFile(objectKey(id, WORKSPACE_DATA_FILE), dataStaged);
    await context.remote.uploadVaultFile(objectKey(id, WORKSPACE_META_FILE), metaStaged);
    return { data, hash: await workspaceHash(data), etag };
  } finally {
    await files.delete(dataStaged).catch(() => {});
    await files.delete(metaStaged).catch(() => {});
  }
}
