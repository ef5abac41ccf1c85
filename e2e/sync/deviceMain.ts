// One device of a two-device sync test, in a process of its own: its own
// zarel-bridge with its own app-data folder, its own vault folder, its own
// device id, and the sync engine assembled the way the vault store does it.
// Driven by messages from the test (deviceProtocol.ts).
import { cpSync } from 'node:fs';
import { mkdir, mkdtemp, readdir, rm, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { runtimeBridge, type RuntimeBridge } from '../../web/runtime/runtimeBridge';
import { startBridge, type BridgeProcess } from '../../web/runtime/testing/bridgeProcess';
import { mergeDocumentContent } from '../../web/sync/documentMerge';
import { PartialTransferError, type TransferProgress, type TransferReport } from '../../web/sync/syncEngine';
import { vaultPrefix } from '../../web/sync/remoteLayout';
import { defaultS3Profile } from '../../web/sync/s3Profile';
import { SYNC_STATE_KEY_PREFIX } from '../../web/sync/syncStateStore';
import { createVaultRestore } from '../../web/sync/vaultRestore';
import { createVaultSync, type VaultSync } from '../../web/sync/vaultSync';
import { cryptoService } from '../../web/vault/crypto/cryptoService';
import { NEW_VAULT_KDF_PARAMS, vaultKeyring } from '../../web/vault/crypto/vaultKeys';
import { getDeviceId } from '../../web/vault/layout/deviceId';
import type { Manifest } from '../../web/vault/layout/manifest';
import { docFilePath, VAULT_CONFIG_FILE, WORKSPACE_DATA_FILE } from '../../web/vault/layout/paths';
import type { WorkspaceData } from '../../web/workspace/model/types';
import { readWorkspaceData, sealWorkspaceData } from '../../web/workspace/storage/workspaceFiles';
import { parseVaultConfig, serializeVaultConfig, VAULT_CIPHER, type VaultConfig } from '../../web/vault/layout/vaultConfig';
import { createDocumentRepository, DOCUMENT_CHANGED, type DocumentRepository } from '../../web/vault/repository/documentRepository';
import type {
  DeviceCommand,
  DeviceCommands,
  DeviceRequest,
  DeviceS3Config,
  DeviceSnapshot,
  TransferOutcomeReport,
} from './deviceProtocol';

const NOTES = 'root_notes';

interface VaultState {
  masterKey: Uint8Array | null;
  config: VaultConfig | null;
  manifest: Manifest | null;
}

interface Device {
  bridge: BridgeProcess;
  life: Life;
  root: string;
  state: VaultState;
  s3: DeviceS3Config;
  repository: DocumentRepository;
  sync: VaultSync;
}

let device: Device | null = null;

/**
 * The host as one life of a device sees it. The bridge is global to this
 * process, so after a crash and restart the crashed engine's unfinished work
 * would otherwise reach the new bridge and write as if it had survived; here,
 * as in a killed process, whatever it asks after its crash never happens.
 */
interface Life {
  host: RuntimeBridge;
  end(): void;
  /**
   * Runs `then` once the `nth` host command among `area`.`operations` naming
   * `target` (a vault path, or the end of an object key) is done, before its
   * caller hears back.
   */
  after(area: string, operations: string[], target: string, nth: number, then: () => void): void;
  /** Resolves once the host command `area`.`operation` naming `target` is done; the life ends with it, so its caller never hears back. */
  endAfter(area: string, operation: string, target: string): Promise<void>;
}

/** Whether a host command's arguments name `target`: a vault path as it is, an object by the end of its key. */
function names(args: unknown[], target: string): boolean {
  return args.some(
    (arg) => arg === target || (typeof arg === 'object' && arg !== null && String((arg as { key?: unknown }).key ?? '').endsWith(target)),
  );
}

function hostOfOneLife(): Life {
  let alive = true;
  let hook: { area: string; operations: string[]; target: string; left: number; then(): void } | null = null;
  const never = new Promise<never>(() => {});
  const host = Object.fromEntries(
    Object.entries(runtimeBridge).map(([area, operations]) => {
      if (typeof operations !== 'object' || operations === null) return [area, operations];
      const guarded = Object.fromEntries(
        Object.entries(operations as Record<string, (...args: unknown[]) => Promise<unknown>>).map(([name, operation]) => [
          name,
          async (...args: unknown[]) => {
            if (!alive) return never;
            // A command that fails (a file that is not there) is done too.
            const outcome = await operation(...args).then(
              (value) => ({ value }),
              (error: unknown) => ({ error }),
            );
            if (hook && hook.area === area && hook.operations.includes(name) && names(args, hook.target) && --hook.left === 0) {
              const { then } = hook;
              hook = null;
              then();
            }
            if (!alive) return never;
            if ('error' in outcome) throw outcome.error;
            return outcome.value;
          },
        ]),
      );
      return [area, guarded];
    }),
  ) as unknown as RuntimeBridge;
  const after: Life['after'] = (area, operations, target, nth, then) => (hook = { area, operations, target, left: nth, then });
  return {
    host,
    end: () => (alive = false),
    after,
    endAfter: (area, operation, target) =>
      new Promise<void>((tripped) =>
        after(area, [operation], target, 1, () => {
          alive = false;
          tripped();
        }),
      ),
  };
}
/** Gives the copy of a vault in `folder` a "vault.json" that opens with `password` (light limits) to this device's master key. */
async function wrapUnderPassword(opened: Device, folder: string, password: string): Promise<void> {
  const masterKey = opened.state.masterKey!;
  const params = { memory: 8, iterations: 1, parallelism: 1 };
  const { kdf, ...passwordWrap } = await vaultKeyring.wrapForPassword(masterKey, password, params);
  const { recoveryKey: _unused, ...recoveryWrap } = await vaultKeyring.wrapForRecovery(masterKey, params);
  const config: VaultConfig = { ...opened.state.config!, kdf, keys: { ...passwordWrap, ...recoveryWrap } };
  await writeFile(join(folder, VAULT_CONFIG_FILE), serializeVaultConfig(config));
}

/** What a crashed device leaves behind: the machine's folders, for the restart. */
let crashed: { dataHome: string; root: string; s3: DeviceS3Config; masterKey: Uint8Array; config: VaultConfig } | null = null;

async function openDevice(
  s3: DeviceS3Config,
  masterKey: Uint8Array,
  config: VaultConfig,
  left?: { dataHome: string; root: string },
): Promise<Device> {
  const bridge = await startBridge({}, left?.dataHome);
  bridge.install();
  const life = hostOfOneLife();
  const root = left?.root ?? (await mkdtemp(join(bridge.dataHome, 'vault-')));
  await runtimeBridge.vault.setRoot(root);
  const state: VaultState = { masterKey, config, manifest: null };
  let profile = s3;
  const repository = createDocumentRepository({
    vault: () => life.host.vault,
    outbox: () => sync.outbox,
    vaultRoot: () => root,
    masterKey: () => state.masterKey,
    config: () => state.config,
    setConfig: (next) => (state.config = next),
    manifest: () => state.manifest,
    setManifest: (next) => (state.manifest = next),
  });
  const sync = createVaultSync({
    repository,
    host: () => life.host,
    vaultId: () => state.config?.vaultId ?? null,
    isUnlocked: () => state.masterKey !== null && state.manifest !== null,
    manifest: () => state.manifest,
    masterKey: () => state.masterKey,
    deviceId: getDeviceId,
    s3Config: () => profile,
    hasNativeHost: () => true,
    isCriticalOperationActive: () => false,
    merge: mergeDocumentContent,
  });
  if (!left) {
    await runtimeBridge.vault.writeText(VAULT_CONFIG_FILE, serializeVaultConfig(config));
    await repository.createVaultDirectories();
  }
  await repository.loadManifest();
  // As the vault store does at unlock, before anything is edited.
  await sync.engine.afterUnlock();
  return {
    bridge,
    life,
    root,
    state,
    get s3() {
      return profile;
    },
    set s3(next) {
      profile = next;
    },
    repository,
    sync,
  };
}

async function outcomeOf(transfer: (onProgress: (progress: TransferProgress) => void) => Promise<TransferReport>): Promise<TransferOutcomeReport> {
  const progress: TransferProgress[] = [];
  try {
    return { report: await transfer((step) => progress.push(step)), partial: false, progress };
  } catch (error) {
    if (error instanceof PartialTransferError) return { report: error.report, partial: true, progress };
    throw error;
  }
}

function current(): Device {
  if (!device) throw new Error('device not opened');
  return device;
}

function manifestOf(opened: Device): Manifest {
  if (!opened.state.manifest) throw new Error('manifest not loaded');
  return opened.state.manifest;
}

async function addNodeIfMissing(opened: Device, id: string, title: string): Promise<void> {
  const manifest = manifestOf(opened);
  const now = new Date().toISOString();
  const nodes = [...manifest.nodes];
  if (!nodes.some((node) => node.id === NOTES)) {
    nodes.push({ id: NOTES, name: 'Notes', type: 'folder', path: 'Notes', createdAt: now, updatedAt: now });
  }
  if (nodes.some((node) => node.id === id)) return;
  nodes.push({ id, name: title, type: 'file', parentId: NOTES, path: `Notes/${title}`, createdAt: now, updatedAt: now });
  await opened.repository.updateIndex(nodes);
}

type Handler<C extends DeviceCommand> = (args: DeviceCommands[C]['args']) => Promise<DeviceCommands[C]['result']>;

/** Pulls, and does `write` as the user would once the `nth` vault command among `operations` on `path` is done; awaits both. */
async function pullWhile(opened: Device, operations: string[], path: string, nth: number, write: () => Promise<void>): Promise<void> {
  let writing: Promise<void> | null = null;
  opened.life.after('vault', operations, path, nth, () => {
    writing = write();
  });
  await opened.sync.engine.pullRemoteChanges();
  if (!writing) throw new Error(`the pull never did ${operations.join(' or ')} on ${path}`);
  await writing;
}

const handlers: { [C in DeviceCommand]: Handler<C> } = {
  async create({ s3 }) {
    const masterKey = await cryptoService.generateKey();
    const config: VaultConfig = {
      version: 1,
      vaultId: crypto.randomUUID(),
      kdf: { alg: 'argon2id', salt: '00'.repeat(16), params: NEW_VAULT_KDF_PARAMS },
      crypto: { alg: VAULT_CIPHER },
      createdAt: Date.now(),
    };
    const masterKeyHex = Buffer.from(masterKey).toString('hex');
    device = await openDevice(s3, masterKey, config);
    return { masterKeyHex, configText: serializeVaultConfig(config) };
  },
  async join({ s3, masterKeyHex, configText }) {
    device = await openDevice(s3, new Uint8Array(Buffer.from(masterKeyHex, 'hex')), parseVaultConfig(configText));
    return null;
  },
  async setSyncEnabled({ enabled }) {
    const opened = current();
    opened.s3 = { ...opened.s3, syncEnabled: enabled };
    return null;
  },
  async write({ id, content, title }) {
    const opened = current();
    const name = title ?? id;
    await addNodeIfMissing(opened, id, name);
    await opened.repository.writeDocumentContent(id, name, content);
    return null;
  },
  async editPart({ id, prefix, text }) {
    // What an editor does: changes what the document holds now. A sync that
    // changes the document in between makes it look again.
    const opened = current();
    for (;;) {
      const revisionId = manifestOf(opened).docs[id]?.revisionId;
      const parts = (await opened.repository.readDocumentContent(id)).split('\n\n');
      const changed = parts.map((part) => (part.startsWith(prefix) ? `${prefix}${text}` : part)).join('\n\n').replace(/\n*$/, '\n');
      try {
        await opened.repository.writeDocumentContent(id, id, changed, { ...(revisionId ? { expectRevisionId: revisionId } : {}) });
        return null;
      } catch (error) {
        if (!(error instanceof Error) || error.message !== DOCUMENT_CHANGED) throw error;
      }
    }
  },
  async read({ id }) {
    return current().repository.readDocumentContent(id);
  },
  async addAttachment({ text }) {
    return current().repository.createAttachment(new TextEncoder().encode(text), 'image/png', 'pasted.png');
  },
  async readAttachment({ id }) {
    try {
      return new TextDecoder().decode((await current().repository.readAttachment(id)).content);
    } catch {
      return null;
    }
  },
  async trash({ id }) {
    await current().repository.deleteDocument(id);
    return null;
  },
  async purge({ id }) {
    const opened = current();
    await opened.repository.purgeDocument(id);
    await opened.repository.updateIndex(manifestOf(opened).nodes.filter((node) => node.id !== id));
    return null;
  },
  async makeFolder({ id, name, parentId }) {
    const opened = current();
    const now = new Date().toISOString();
    const nodes = [...manifestOf(opened).nodes];
    nodes.push({ id, name, type: 'folder', parentId: parentId ?? NOTES, path: name, createdAt: now, updatedAt: now });
    await opened.repository.updateIndex(nodes);
    return null;
  },
  async move({ id, parentId }) {
    const opened = current();
    const now = new Date().toISOString();
    const nodes = manifestOf(opened).nodes;
    const moved = nodes.find((node) => node.id === id);
    if (!moved) throw new Error(`no node ${id}`);
    await opened.repository.updateIndex([...nodes.filter((node) => node !== moved), { ...moved, parentId, updatedAt: now }]);
    return null;
  },
  async crash() {
    const opened = current();
    device = null;
    opened.life.end();
    opened.sync.engine.resetRemoteSyncState();
    opened.repository.dropKeys();
    await opened.bridge.crash();
    crashed = { dataHome: opened.bridge.dataHome, root: opened.root, s3: opened.s3, masterKey: opened.state.masterKey!.slice(), config: opened.state.config! };
    return null;
  },
  async crashDuringFlush({ afterMs }) {
    const opened = current();
    const flushing = opened.sync.engine.flushOutbox(true).catch(() => {});
    await new Promise((resolve) => setTimeout(resolve, afterMs));
    await handlers.crash({});
    void flushing;
    return null;
  },
  async crashAfterHostCall({ during, area, operation, target }) {
    const opened = current();
    const landed = opened.life.endAfter(area, operation, target);
    const engine = opened.sync.engine;
    void (during === 'pull' ? engine.pullRemoteChanges() : engine.flushOutbox(true)).catch(() => {});
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`no ${area}.${operation} of ${target} within 20 s`)), 20_000)));
    await Promise.race([landed, late]).finally(() => clearTimeout(timer));
    await handlers.crash({});
    return null;
  },
  async pullWhileSavingWorkspace({ data }) {
    const opened = current();
    const sealed = await sealWorkspaceData(data, opened.state.masterKey!);
    // The engine checks the file as it writes it by reading its bytes.
    await pullWhile(opened, ['readBinary'], WORKSPACE_DATA_FILE, 1, () => opened.repository.writeVaultText(WORKSPACE_DATA_FILE, sealed));
    return null;
  },
  async pullWhileEditing({ id, content }) {
    const opened = current();
    // The first read of the document's file in a pull is a merge reading the local side.
    await pullWhile(opened, ['readBinary'], docFilePath(id), 1, () => opened.repository.writeDocumentContent(id, id, content));
    return null;
  },
  async restart({ syncEnabled }) {
    if (!crashed) throw new Error('no crashed device to restart');
    const left = crashed;
    crashed = null;
    device = await openDevice({ ...left.s3, syncEnabled: syncEnabled ?? left.s3.syncEnabled }, left.masterKey, left.config, left);
    return null;
  },
  async rename({ id, name }) {
    const opened = current();
    const now = new Date().toISOString();
    const nodes = manifestOf(opened).nodes.map((node) => (node.id === id ? { ...node, name, updatedAt: now } : node));
    await opened.repository.updateIndex(nodes);
    return null;
  },
  async flush() {
    await current().sync.engine.flushOutbox();
    return null;
  },
  async pull() {
    await current().sync.engine.pullRemoteChanges();
    return null;
  },
  async syncNow() {
    await current().sync.engine.syncNow();
    return null;
  },
  async resolve({ id, choice }) {
    await current().sync.engine.resolveRemoteSyncConflict(id, choice);
    return null;
  },
  async writeText({ path, text }) {
    await current().repository.writeVaultText(path, text);
    return null;
  },
  async readText({ path }) {
    return (await runtimeBridge.vault.exists(path)) ? runtimeBridge.vault.readText(path) : null;
  },
  async writeWorkspace({ data }) {
    const opened = current();
    await opened.repository.writeVaultText(WORKSPACE_DATA_FILE, await sealWorkspaceData(data, opened.state.masterKey!));
    return null;
  },
  async listVaultFiles({ under }) {
    const folder = join(current().root, under);
    const names = await readdir(folder).catch(() => [] as string[]);
    return names.map((name) => `${under}/${name}`).sort();
  },
  async readWorkspace() {
    if (!(await runtimeBridge.vault.exists(WORKSPACE_DATA_FILE))) return null;
    return (await readWorkspaceData(runtimeBridge.vault as never, current().state.masterKey!)) as WorkspaceData;
  },
  async uploadAll() {
    return outcomeOf(current().sync.engine.uploadAllToS3);
  },
  async downloadAll() {
    return outcomeOf(current().sync.engine.downloadAllFromS3);
  },
  async seed({ count, bytes }) {
    const opened = current();
    const manifest = manifestOf(opened);
    const now = new Date().toISOString();
    const nodes = [...manifest.nodes];
    if (!nodes.some((node) => node.id === NOTES)) {
      nodes.push({ id: NOTES, name: 'Notes', type: 'folder', path: 'Notes', createdAt: now, updatedAt: now });
    }
    const line = 'All work and no play makes a vault a dull vault.\n';
    const body = line.repeat(Math.max(1, Math.round(bytes / line.length)));
    const ids = Array.from({ length: count }, (_, i) => `doc-${i}`);
    // Writes of different documents run side by side and share their manifest saves.
    for (let start = 0; start < ids.length; start += 100) {
      await Promise.all(ids.slice(start, start + 100).map((id) => opened.repository.writeDocumentContent(id, id, `${id}\n${body}`)));
    }
    for (const id of ids) {
      nodes.push({ id, name: id, type: 'file', parentId: NOTES, path: `Notes/${id}`, createdAt: now, updatedAt: now });
    }
    await opened.repository.updateIndex(nodes);
    return null;
  },
  async bridgeTraffic() {
    return current().bridge.traffic();
  },
  async history({ id }) {
    return current().sync.engine.listDocumentRevisions(id);
  },
  async readRevision({ id, revision }) {
    return current().sync.engine.readDocumentRevision(id, revision);
  },
  async restoreRevision({ id, revision }) {
    await current().sync.engine.restoreDocumentRevision(id, revision);
    return null;
  },
  async prune(retention) {
    return current().sync.engine.pruneRevisionCopies(retention);
  },
  async pruneIfDue() {
    return current().sync.engine.pruneRevisionCopiesIfDue();
  },
  async restore({ s3, vaultId, masterKeyHex }) {
    if (device) throw new Error('a vault is open');
    const bridge = await startBridge();
    bridge.install();
    let opened = false;
    try {
      const root = await mkdtemp(join(bridge.dataHome, 'restored-'));
      await runtimeBridge.vault.setRoot(root);
      let config: VaultConfig | null = null;
      const restore = createVaultRestore({
        host: () => runtimeBridge,
        vaultRoot: () => root,
        profile: (overrides) => ({
          ...defaultS3Profile(),
          ...s3,
          region: s3.region ?? '',
          bucket: s3.bucket ?? '',
          uploadPath: s3.uploadPath ?? '',
          publicUrl: s3.publicUrl ?? '',
          ...overrides,
        }),
        refreshVaultConfig: async () => {
          config = parseVaultConfig(await runtimeBridge.vault.readText(VAULT_CONFIG_FILE));
        },
        vaultConfig: () => config,
      });
      await restore.restoreVaultFromS3(vaultId);
      if (masterKeyHex) {
        // The restored folder becomes this device's vault, unlocked, as the app does after a restore.
        await bridge.crash();
        device = await openDevice(s3, new Uint8Array(Buffer.from(masterKeyHex, 'hex')), config!, { dataHome: bridge.dataHome, root });
        opened = true;
      }
      return restore.restoreProgress.totalFiles;
    } finally {
      if (!opened) await bridge.stop();
    }
  },
  async copyVault({ to, password }) {
    const opened = current();
    await opened.repository.settle();
    await opened.repository.flushManifest();
    await opened.bridge.settled();
    // Synchronous: no timer of this process runs (and writes) while the folder is copied.
    cpSync(opened.root, to, { recursive: true });
    await wrapUnderPassword(opened, to, password);
    return null;
  },
  async copyBucket({ to, password }) {
    const opened = current();
    const prefix = vaultPrefix(opened.state.config!.vaultId);
    const listed = await runtimeBridge.s3.listFiles(prefix, opened.s3);
    if (!listed.success) throw new Error(listed.message ?? 'listing failed');
    let copied = 0;
    for (const { key } of listed.files) {
      if (!key?.startsWith(prefix)) continue;
      const object = await runtimeBridge.s3.downloadFile(key, opened.s3);
      if (!object.success) throw new Error(`${key}: ${object.message ?? 'download failed'}`);
      const target = join(to, key.slice(prefix.length));
      await mkdir(dirname(target), { recursive: true });
      await writeFile(target, Buffer.from(object.base64, 'base64'));
      copied += 1;
    }
    await wrapUnderPassword(opened, to, password);
    return copied;
  },
  async listKeys({ under }) {
    const opened = current();
    const prefix = `${vaultPrefix(opened.state.config!.vaultId)}${under}`;
    const listed = await runtimeBridge.s3.listFiles(prefix, opened.s3);
    if (!listed.success) throw new Error(listed.message ?? 'listing failed');
    return listed.files.map((file) => file.key ?? '').sort();
  },
  async remoteEntry({ id }) {
    return (await current().sync.engine.readRemoteManifest())?.docs[id] ?? null;
  },
  async storedState() {
    const vaultId = current().state.config!.vaultId;
    return JSON.stringify(await runtimeBridge.storage.getValue(`${SYNC_STATE_KEY_PREFIX}${vaultId}`));
  },
  async snapshot() {
    const opened = current();
    const manifest = manifestOf(opened);
    const snapshot: DeviceSnapshot = {
      docs: structuredClone(manifest.docs),
      nodes: structuredClone(manifest.nodes),
      conflicts: [...opened.sync.engine.remoteSyncConflicts.values()].map((conflict) => ({ ...conflict })),
      status: Object.fromEntries([...opened.sync.engine.remoteSyncStatus].map(([path, status]) => [path, { ...status }])),
      dropped: opened.sync.engine.droppedVersions.map((version) => ({ ...version })),
      errors: opened.sync.engine.syncErrors.map((entry) => ({ ...entry })),
      deviceId: getDeviceId(),
      vaultRoot: opened.root,
    };
    return snapshot;
  },
  async close() {
    const opened = device;
    device = null;
    if (crashed) await rm(crashed.dataHome, { recursive: true, force: true });
    crashed = null;
    if (opened) {
      // As the vault store locks: nothing of this vault may be written once the next one is open.
      opened.sync.engine.resetRemoteSyncState();
      await opened.repository.settle();
      await opened.repository.flushManifest();
      opened.repository.dropKeys();
      opened.state.manifest = null;
      opened.state.masterKey?.fill(0);
      opened.state.masterKey = null;
      await opened.bridge.stop();
    }
    return null;
  },
};

process.on('message', (message: DeviceRequest) => {
  const handler = handlers[message.command] as Handler<DeviceCommand>;
  handler(message.args).then(
    (result) => process.send!({ id: message.id, ok: true, result }),
    (error: unknown) =>
      process.send!({ id: message.id, ok: false, error: error instanceof Error ? error.message : String(error) }),
  );
});
process.send!({ ready: true });
