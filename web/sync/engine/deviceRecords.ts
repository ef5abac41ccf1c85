// Device records: each device publishes what it changed of the tree, the
// purges it made and its workspace changes, in an object of its own that
// only it writes. "manifest.enc" is what every device reads first, but it is
// one object that any device may overwrite with a stale copy (on a service
// without conditional uploads two devices can publish at once); the records
// cannot be lost that way, and any device that reads them repairs what the
// manifest lost.
//
// Object: "vaults/<vault id>/devices/<device id>.enc". Sealed bytes (version
// byte 1, 24-byte nonce, XChaCha20-Poly1305 ciphertext) under the sub-key
// "sync-device-record" of the master key, of UTF-8 JSON:
//   version   1
//   deviceId  the device (the random id in its local setting "zarel-sync-device-id")
//   label     how the device names itself ("Linux", "Windows", …)
//   syncedAt  when it last published (milliseconds since 1970)
//   tree      the tree facts it made that still hold (see treeFacts.ts):
//             {nodes: {<node id>: {f: {<group>: {s: [ms, device], v, p?}}, x?: [ms, device]}},
//              order: {<parent id or "">: {s, v: [<child id>…]}}}
//   purges    {<document id>: [{revisionId, parentRevisionId?, clock, at, by}]}:
//             the documents it purged and the revision they were at
//   attachmentPurges  {<attachment id>: {at, by}}: the attachments it removed
//   workspace {records: {<kind>:<id>: [{s, c: {<device>: count}, v, w?}]}}:
//             its workspace record changes that still stand (see workspaceFacts.ts)
//   bases     {<document id>: <revision id>}: the revisions its unpublished
//             edits were made from; pruning keeps their copies, which its
//             merges will need
import { SYNC_DIR } from '../../vault/layout/paths';
import { base64ToBytes, bytesToBase64 } from '../../vault/repository/codec';
import { contentHash } from '../../vault/crypto/contentHash';
import { agreedBase, hasLocalChanges } from '../entryStamps';
import { objectKey, vaultPrefix } from '../remoteLayout';
import { isStamp } from '../stamps';
import { emptyTreeFacts, factsBy, FIELD_GROUPS, type NodeFacts, type TreeFacts } from '../treeFacts';
import { readWorkspaceFacts, workspaceFactsBy, type WorkspaceFacts } from '../workspaceFacts';
import { logger, stagingPath, vaultIdOf, withMasterKey, type SyncContext } from './engineContext';
import { readAttachmentTombstones, readTombstones, type AttachmentTombstone, type Ledger, type Tombstone } from './ledger';
import { DEVICE_RECORD_CONTEXT, openJson, sealJson } from './sealedJson';

export const DEVICES_DIR = 'devices';
const RECORD_VERSION = 1;
/** A device that changed nothing still says it is there this often, for the others' device list and for pruning. */
export const RECORD_HEARTBEAT_MS = 30 * 60 * 1000;

export interface DeviceRecord {
  version: typeof RECORD_VERSION;
  deviceId: string;
  label: string;
  syncedAt: number;
  tree: TreeFacts;
  purges: Record<string, Tombstone[]>;
  attachmentPurges: Record<string, AttachmentTombstone>;
  workspace: WorkspaceFacts;
  bases: Record<string, string>;
}

export function recordPath(deviceId: string): string {
  return `${DEVICES_DIR}/${deviceId}.enc`;
}

/** A device id from a record's key; only plain ones name records. */
export function deviceIdOfKey(prefix: string, key: string): string | null {
  if (!key.startsWith(prefix) || !key.endsWith('.enc')) return null;
  const id = key.slice(prefix.length, -'.enc'.length);
  return /^[A-Za-z0-9_-]{1,128}$/.test(id) ? id : null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** Tree facts read from a record: malformed facts are left out, never trusted. */
function readTreeFacts(value: unknown): TreeFacts {
  const facts = emptyTreeFacts();
  if (!isObject(value)) return facts;
  const fact = (raw: unknown) => (isObject(raw) && isStamp(raw.s) && 'v' in raw ? raw : null);
  if (isObject(value.nodes)) {
    for (const [id, raw] of Object.entries(value.nodes)) {
      if (!isObject(raw)) continue;
      const node: NodeFacts = { f: {} };
      const fields = isObject(raw.f) ? raw.f : {};
      for (const group of FIELD_GROUPS) {
        const read = fact(fields[group]);
        if (read) node.f[group] = read as never;
      }
      if (isStamp(raw.x)) node.x = raw.x;
      facts.nodes[id] = node;
    }
  }
  if (isObject(value.order)) {
    for (const [parent, raw] of Object.entries(value.order)) {
      const read = fact(raw);
      if (read && Array.isArray(read.v)) facts.order[parent] = read as never;
    }
  }
  return facts;
}

export function readDeviceRecord(value: unknown, deviceId: string): DeviceRecord | null {
  if (!isObject(value) || value.version !== RECORD_VERSION || value.deviceId !== deviceId) return null;
  return {
    version: RECORD_VERSION,
    deviceId,
    label: typeof value.label === 'string' ? value.label : '',
    syncedAt: typeof value.syncedAt === 'number' ? value.syncedAt : 0,
    tree: readTreeFacts(value.tree),
    purges: readTombstones(value.purges),
    attachmentPurges: readAttachmentTombstones(value.attachmentPurges),
    workspace: readWorkspaceFacts(value.workspace),
    bases: isObject(value.bases)
      ? Object.fromEntries(Object.entries(value.bases).filter((entry): entry is [string, string] => typeof entry[1] === 'string'))
      : {},
  };
}

/** The facts without the update times: they travel in the manifest, and would make every edit a new record. */
function withoutTimes(facts: TreeFacts): TreeFacts {
  const nodes: TreeFacts['nodes'] = {};
  for (const [id, node] of Object.entries(facts.nodes)) nodes[id] = { f: node.f, ...(node.x ? { x: node.x } : {}) };
  return { nodes, order: facts.order };
}

/**
 * This device's record as the ledger says it now. `publishing`: documents
 * this round publishes, whose edits are no longer unpublished once it ends.
 */
export function ownRecord(context: SyncContext, ledger: Ledger, syncedAt: number, publishing: ReadonlySet<string> = new Set()): DeviceRecord {
  const device = context.options.deviceId();
  const bases: Record<string, string> = {};
  for (const [docId, entry] of Object.entries(context.vault.manifest()?.docs ?? {})) {
    const base = agreedBase(entry);
    if (base && hasLocalChanges(entry) && !publishing.has(docId)) bases[docId] = base.revisionId;
  }
  const purges: Record<string, Tombstone[]> = {};
  for (const [docId, stones] of Object.entries(ledger.purges)) {
    const mine = stones.filter((stone) => stone.by === device);
    if (mine.length > 0) purges[docId] = mine;
  }
  const attachmentPurges = Object.fromEntries(Object.entries(ledger.attachmentPurges).filter(([, stone]) => stone.by === device));
  return {
    version: RECORD_VERSION,
    deviceId: device,
    label: context.options.deviceLabel(),
    syncedAt,
    tree: withoutTimes(factsBy(ledger.tree, device)),
    purges,
    attachmentPurges,
    workspace: workspaceFactsBy(ledger.workspace.facts, device),
    bases,
  };
}

/** What a record says apart from when it was published: equal hashes, nothing new to publish. */
export async function recordHash(record: DeviceRecord): Promise<string> {
  const { syncedAt: _at, ...content } = record;
  return contentHash(JSON.stringify(content));
}

/** Every other device's record, read again where it changed; the own one too, to take back what a lost ledger forgot. */
export async function readDeviceRecords(context: SyncContext): Promise<DeviceRecord[]> {
  const vaultId = vaultIdOf(context);
  const prefix = `${vaultPrefix(vaultId)}${DEVICES_DIR}/`;
  const listed = await context.remote.list(prefix);
  const ids = new Set(listed.map((object) => deviceIdOfKey(prefix, object.key)).filter((id): id is string => id !== null));
  for (const id of [...context.state.records.keys()]) if (!ids.has(id)) context.state.records.delete(id);
  for (const id of ids) {
    const cached = context.state.records.get(id);
    const object = await context.remote.get(objectKey(vaultId, recordPath(id)), cached?.etag ?? undefined);
    if (object === 'unchanged' || object === null) {
      if (object === null) context.state.records.delete(id);
      continue;
    }
    try {
      const sealed = await base64ToBytes(object.base64);
      const record = readDeviceRecord(await withMasterKey(context, (key) => openJson(sealed, key, DEVICE_RECORD_CONTEXT)), id);
      if (!record) throw new Error('not a device record of this vault');
      context.state.records.set(id, { record, etag: object.etag });
    } catch (error) {
      // Another vault's or a damaged record: it says nothing here, and the others still count.
      logger.warn(`Ignoring the device record of ${id}`, error);
    }
  }
  context.state.recordsRead = true;
  return [...context.state.records.values()].map((entry) => entry.record);
}

/** Uploads this device's record. */
export async function publishRecord(context: SyncContext, record: DeviceRecord): Promise<void> {
  const files = context.vault.files();
  const staged = stagingPath(context, `${SYNC_DIR}/record-${record.deviceId}.enc`);
  const sealed = await withMasterKey(context, (key) => sealJson(record, key, DEVICE_RECORD_CONTEXT));
  await files.mkdir(SYNC_DIR);
  await files.writeBinaryBase64(staged, await bytesToBase64(sealed));
  try {
    const etag = await context.remote.uploadVaultFile(objectKey(vaultIdOf(context), recordPath(record.deviceId)), staged);
    context.state.records.set(record.deviceId, { record, etag });
  } finally {
    await files.delete(staged).catch(() => {});
  }
}
