// The ledger: what this device's sync knows between sessions, in the local
// file "sync/ledger-<device id>.enc" of the vault folder (never uploaded).
//
// File format: sealed bytes (version byte 1, 24-byte nonce, XChaCha20-
// Poly1305 ciphertext) under the sub-key "sync-ledger" of the master key
// (BLAKE2b-256 keyed by the master key over that text), of UTF-8 JSON:
//   version   1
//   vaultId   the vault it belongs to
//   tree      the tree facts known (see treeFacts.ts): {nodes, order}
//   shown     the tree as sync last showed it here (manifest node records),
//             or null before the first sync: what local changes are found against
//   superseded  {nodes, order}: what the tree held where sync last changed it
//   purges    document id to the list of purges known: {revisionId,
//             parentRevisionId?, clock, at, by}
//   docs      document id to the revision stamp both sides last agreed on
//             ({revisionId, parentRevisionId?, clock}): a document that
//             leaves the manifest otherwise was purged here
//   attachments  the attachment ids the manifest listed when sync last ran:
//             one that leaves the manifest otherwise was removed here
//   attachmentPurges  attachment id to {at, by, kept?}: the latest word known
//             on an attachment removed somewhere: its removal, which no device
//             lists or uploads again, or (kept) that a device still had a
//             document naming it and put it back
//   attachmentDeletes  the attachments this device removed whose object may
//             still be in the bucket: deleted once a published manifest no
//             longer lists them
//   reuploads the attachments this device put back while a device that removed
//             them has not heard of it yet: that device may still delete
//             the object, so they are uploaded again by every publication
//   workspace {facts, shown, superseded}: the same for the workspace records
//   record    {hash, at}: the own device record last published, or null
//   clock     the latest stamp time seen or made (never below the facts' own)
// A ledger that cannot be opened is kept aside ("… .unreadable-<ms>") and a
// new one is started: what it knew is found again from the bucket.
import type { TreeNode } from '../../vault/layout/manifest';
import { isAttachmentId, SYNC_DIR } from '../../vault/layout/paths';
import { bytesToBase64 } from '../../vault/repository/codec';
import type { WorkspaceData } from '../../workspace/model/types';
import type { SyncStamp } from '../revisionAncestry';
import { readClock } from '../revisionClock';
import { emptySuperseded, emptyTreeFacts, highestTime, type Superseded, type TreeFacts } from '../treeFacts';
import { emptyWorkspaceFacts, highestWorkspaceTime, readWorkspaceFacts, type SupersededRecords, type WorkspaceFacts } from '../workspaceFacts';
import { logger, withMasterKey, type SyncContext } from './engineContext';
import { LEDGER_CONTEXT, openJson, sealJson } from './sealedJson';

export const LEDGER_VERSION = 1;

/** An attachment removed (attachments never change, so there is no revision to it), or put back. */
export interface AttachmentTombstone {
  at: number;
  /** The device that removed it or put it back. */
  by: string;
  /** Put back: a document on that device still named it. */
  kept?: true;
}

/** A document purged at a revision: that revision and every one it descends from are gone. */
export interface Tombstone extends SyncStamp {
  at: number;
  /** The device that purged it. */
  by: string;
}

export interface Ledger {
  version: typeof LEDGER_VERSION;
  vaultId: string;
  tree: TreeFacts;
  shown: TreeNode[] | null;
  superseded: Superseded;
  purges: Record<string, Tombstone[]>;
  docs: Record<string, SyncStamp>;
  attachments: string[];
  attachmentPurges: Record<string, AttachmentTombstone>;
  attachmentDeletes: string[];
  reuploads: string[];
  workspace: { facts: WorkspaceFacts; shown: WorkspaceData | null; superseded: SupersededRecords };
  record: { hash: string; at: number } | null;
  clock: number;
}

export function ledgerPath(deviceId: string): string {
  return `${SYNC_DIR}/ledger-${deviceId}.enc`;
}

export function freshLedger(vaultId: string): Ledger {
  return {
    version: LEDGER_VERSION,
    vaultId,
    tree: emptyTreeFacts(),
    shown: null,
    superseded: emptySuperseded(),
    purges: {},
    docs: {},
    attachments: [],
    attachmentPurges: {},
    attachmentDeletes: [],
    reuploads: [],
    workspace: { facts: emptyWorkspaceFacts(), shown: null, superseded: {} },
    record: null,
    clock: 0,
  };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function readTombstones(value: unknown): Record<string, Tombstone[]> {
  const purges: Record<string, Tombstone[]> = {};
  if (!isObject(value)) return purges;
  for (const [docId, list] of Object.entries(value)) {
    if (!Array.isArray(list)) continue;
    const stones = list.filter(
      (stone): stone is Tombstone =>
        isObject(stone) && typeof stone.revisionId === 'string' && typeof stone.at === 'number' && typeof stone.by === 'string',
    );
    if (stones.length > 0) purges[docId] = stones.map((stone) => ({ ...stone, clock: readClock(stone.clock) }));
  }
  return purges;
}

export function readAttachmentTombstones(value: unknown): Record<string, AttachmentTombstone> {
  const purges: Record<string, AttachmentTombstone> = {};
  if (!isObject(value)) return purges;
  for (const [id, stone] of Object.entries(value)) {
    if (!isAttachmentId(id) || !isObject(stone) || typeof stone.at !== 'number' || typeof stone.by !== 'string') continue;
    purges[id] = { at: stone.at, by: stone.by, ...(stone.kept === true ? { kept: true as const } : {}) };
  }
  return purges;
}

function readLedger(value: unknown, vaultId: string): Ledger | null {
  if (!isObject(value) || value.version !== LEDGER_VERSION || value.vaultId !== vaultId) return null;
  const fresh = freshLedger(vaultId);
  const tree = isObject(value.tree) && isObject(value.tree.nodes) && isObject(value.tree.order) ? (value.tree as unknown as TreeFacts) : fresh.tree;
  const superseded = isObject(value.superseded) ? (value.superseded as unknown as Superseded) : fresh.superseded;
  const workspace = isObject(value.workspace) ? value.workspace : {};
  return {
    ...fresh,
    tree,
    shown: Array.isArray(value.shown) ? (value.shown as TreeNode[]) : null,
    superseded: { nodes: superseded.nodes ?? {}, order: superseded.order ?? {} },
    purges: readTombstones(value.purges),
    docs: isObject(value.docs) ? (value.docs as Record<string, SyncStamp>) : {},
    attachments: Array.isArray(value.attachments) ? value.attachments.filter(isAttachmentId) : [],
    attachmentPurges: readAttachmentTombstones(value.attachmentPurges),
    attachmentDeletes: Array.isArray(value.attachmentDeletes) ? value.attachmentDeletes.filter(isAttachmentId) : [],
    reuploads: Array.isArray(value.reuploads) ? value.reuploads.filter(isAttachmentId) : [],
    workspace: {
      facts: readWorkspaceFacts(workspace.facts),
      shown: isObject(workspace.shown) ? (workspace.shown as unknown as WorkspaceData) : null,
      superseded: isObject(workspace.superseded) ? (workspace.superseded as SupersededRecords) : {},
    },
    record: isObject(value.record) && typeof value.record.hash === 'string' ? (value.record as Ledger['record']) : null,
    clock: typeof value.clock === 'number' ? value.clock : 0,
  };
}

/** The ledger of this device for the open vault, read once per session. */
export async function loadLedger(context: SyncContext): Promise<Ledger> {
  if (context.state.ledger) return context.state.ledger;
  const vaultId = context.vault.vaultId();
  if (!vaultId) throw new Error('Vault config unavailable');
  const path = ledgerPath(context.options.deviceId());
  const files = context.vault.files();
  let ledger: Ledger | null = null;
  if (await files.exists(path)) {
    try {
      const sealed = await files.readBinary(path);
      ledger = readLedger(await withMasterKey(context, (key) => openJson(sealed, key, LEDGER_CONTEXT)), vaultId);
      if (!ledger) throw new Error('not a sync ledger of this vault');
    } catch (error) {
      const aside = `${path}.unreadable-${Date.now()}`;
      logger.error(`Sync ledger cannot be read; kept as ${aside}`, error);
      await files.rename(path, aside).catch(() => {});
      ledger = null;
    }
  }
  if (ledger) {
    context.state.ledgerSaved = fingerprint(ledger);
    ledger.clock = Math.max(ledger.clock, highestTime(ledger.tree), highestWorkspaceTime(ledger.workspace.facts));
  }
  context.state.ledger = ledger ?? freshLedger(vaultId);
  return context.state.ledger;
}

/**
 * What the ledger says that is worth a write: not the update times nor the
 * clock (found again from the manifest and the facts), and of the agreed
 * revisions only which documents have one (they are in the manifest's
 * entries too), so that an edit and its upload alone do not rewrite it.
 */
function fingerprint(ledger: Ledger): string {
  const withoutTimes = (key: string, value: unknown) => (key === 'u' || key === 'updatedAt' ? undefined : value);
  return JSON.stringify(
    { tree: ledger.tree, shown: ledger.shown, superseded: ledger.superseded, workspace: ledger.workspace, record: ledger.record },
    withoutTimes,
  ) + JSON.stringify([ledger.purges, Object.keys(ledger.docs), ledger.attachments, ledger.attachmentPurges, ledger.attachmentDeletes, ledger.reuploads]);
}

/** Writes the ledger as it is now when it changed (the host writes it whole or not at all). */
export async function saveLedger(context: SyncContext): Promise<void> {
  const ledger = context.state.ledger;
  if (!ledger) return;
  const saved = fingerprint(ledger);
  if (saved === context.state.ledgerSaved) return;
  const generation = context.state.generation;
  const sealed = await withMasterKey(context, (key) => sealJson(ledger, key, LEDGER_CONTEXT));
  if (generation !== context.state.generation) return;
  const files = context.vault.files();
  await files.mkdir(SYNC_DIR);
  await files.writeBinaryBase64(ledgerPath(context.options.deviceId()), await bytesToBase64(sealed));
  if (generation === context.state.generation) context.state.ledgerSaved = saved;
}
