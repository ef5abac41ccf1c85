// A document repository over a real zarel-bridge vault folder, with the vault
// state kept in plain variables the way the vault store keeps it.
import { mkdtemp } from 'node:fs/promises';
import { join } from 'node:path';
import { runtimeBridge } from '../../../runtime/runtimeBridge';
import type { BridgeProcess } from '../../../runtime/testing/bridgeProcess';
import { cryptoService } from '../../crypto/cryptoService';
import type { Manifest } from '../../layout/manifest';
import type { VaultConfig } from '../../layout/vaultConfig';
import { createDocumentRepository, type DocumentRepository, type VaultFiles } from '../documentRepository';
import type { OutboxUpload, SyncOutbox } from '../syncOutbox';

export type OutboxRecord =
  | { kind: 'upload'; upload: OutboxUpload }
  | { kind: 'delete'; relativePath: string }
  | { kind: 'manifest' };

export interface VaultState {
  vaultRoot: string | null;
  masterKey: Uint8Array | null;
  /** While set the master key reads as absent, as the vault store does while it locks. */
  locking?: boolean;
  config: VaultConfig | null;
  manifest: Manifest | null;
}

export type Reopened = DocumentRepository & { manifest(): Manifest | null; outbox: OutboxRecord[] };

export interface RepositoryFixture {
  root: string;
  state: VaultState;
  outbox: OutboxRecord[];
  repository: DocumentRepository;
  /** The vault store's lock: the manifest is saved and queued writes finish, then every key is zeroed and the state cleared. */
  lock(): Promise<void>;
  /** What a killed app leaves: nothing more is saved, and the repository is never touched again. */
  abandon(): void;
  /** A second repository over the same folder and key, as after a restart: nothing cached; `manifest` is what it loaded. */
  reopen(masterKey?: Uint8Array): Promise<Reopened>;
}

export function recordingOutbox(records: OutboxRecord[]): SyncOutbox {
  return {
    enqueueUpload: (upload) => void records.push({ kind: 'upload', upload }),
    enqueueDelete: (relativePath) => void records.push({ kind: 'delete', relativePath }),
    enqueueManifest: () => void records.push({ kind: 'manifest' }),
  };
}

/** Stands between the repository and the host's file commands, to hold or watch them. */
export type VaultFilesLayer = (files: VaultFiles) => VaultFiles;

function repositoryOver(state: VaultState, outbox: OutboxRecord[], layer: VaultFilesLayer = (files) => files): DocumentRepository {
  const repository = createDocumentRepository({
    vault: () => layer(runtimeBridge.vault),
    outbox: () => recordingOutbox(outbox),
    vaultRoot: () => state.vaultRoot,
    masterKey: () => (state.locking ? null : state.masterKey),
    config: () => state.config,
    setConfig: (config) => (state.config = config),
    manifest: () => state.manifest,
    setManifest: (manifest) => (state.manifest = manifest),
  });
  openRepositories.push({ repository, state });
  return repository;
}

// The bridge has one vault root: the repositories over the folder before
// must be done with it before the next fixture moves it.
const openRepositories: Array<{ repository: DocumentRepository; state: VaultState }> = [];

/** Saves what each repository still holds and ends its sessions, so nothing of it lands in a later folder. */
async function closeOpenRepositories(): Promise<void> {
  for (const { repository, state } of openRepositories.splice(0)) {
    if (state.masterKey) await repository.flushManifest().catch(() => {});
    await repository.settle();
    repository.dropKeys();
  }
}

/**
 * A fresh vault folder under the bridge's data home, set as the root, with a
 * new master key and a loaded manifest. The fixture opened before is locked
 * first, so none of its saves can land in the new folder.
 */
export async function openFixture(host: BridgeProcess, layer?: VaultFilesLayer): Promise<RepositoryFixture> {
  await closeOpenRepositories();
  host.install();
  const root = await mkdtemp(join(host.dataHome, 'vault-'));
  await runtimeBridge.vault.setRoot(root);
  const state: VaultState = { vaultRoot: root, masterKey: await cryptoService.generateKey(), config: null, manifest: null };
  const keptKey = state.masterKey!.slice();
  const outbox: OutboxRecord[] = [];
  const repository = repositoryOver(state, outbox, layer);
  await repository.createVaultDirectories();
  await repository.loadManifest();
  return {
    root,
    state,
    outbox,
    repository,
    async lock() {
      if (state.masterKey) await repository.flushManifest();
      state.locking = true;
      await repository.settle();
      repository.dropKeys();
      state.masterKey?.fill(0);
      state.masterKey = null;
      state.manifest = null;
      state.locking = false;
    },
    abandon() {
      const index = openRepositories.findIndex((open) => open.repository === repository);
      if (index >= 0) openRepositories.splice(index, 1);
      repository.dropKeys();
    },
    async reopen(masterKey = keptKey) {
      const again: VaultState = { ...state, locking: false, masterKey: masterKey.slice(), manifest: null };
      const reopenedOutbox: OutboxRecord[] = [];
      const reopened = repositoryOver(again, reopenedOutbox);
      await reopened.loadManifest();
      return Object.assign(reopened, { manifest: () => again.manifest, outbox: reopenedOutbox });
    },
  };
}
