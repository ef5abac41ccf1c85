// A document repository over a real zarel-bridge vault folder, with the vault
// state kept in plain variables the way the vault store keeps it.
import { mkdtemp } from 'node:fs/promises';
import { join } from 'node:path';
import { runtimeBridge } from '../../../runtime/runtimeBridge';
import type { BridgeProcess } from '../../../runtime/testing/bridgeProcess';
import { cryptoService } from '../../crypto/cryptoService';
import type { Manifest } from '../../layout/manifest';
import type { VaultConfig } from '../../layout/vaultConfig';
import { createDocumentRepository, type DocumentRepository } from '../documentRepository';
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

export interface RepositoryFixture {
  root: string;
  state: VaultState;
  outbox: OutboxRecord[];
  repository: DocumentRepository;
  /** The vault store's lock: queued writes finish, then every key is zeroed and the state cleared. */
  lock(): Promise<void>;
  /** A second repository over the same folder and key, as after a restart: nothing cached. */
  reopen(): Promise<DocumentRepository>;
}

export function recordingOutbox(records: OutboxRecord[]): SyncOutbox {
  return {
    enqueueUpload: (upload) => void records.push({ kind: 'upload', upload }),
    enqueueDelete: (relativePath) => void records.push({ kind: 'delete', relativePath }),
    enqueueManifest: () => void records.push({ kind: 'manifest' }),
  };
}

function repositoryOver(state: VaultState, outbox: OutboxRecord[]): DocumentRepository {
  return createDocumentRepository({
    vault: () => runtimeBridge.vault,
    outbox: () => recordingOutbox(outbox),
    vaultRoot: () => state.vaultRoot,
    masterKey: () => (state.locking ? null : state.masterKey),
    config: () => state.config,
    setConfig: (config) => (state.config = config),
    manifest: () => state.manifest,
    setManifest: (manifest) => (state.manifest = manifest),
  });
}

/** A fresh vault folder under the bridge's data home, set as the root, with a new master key and a loaded manifest. */
export async function openFixture(host: BridgeProcess): Promise<RepositoryFixture> {
  host.install();
  const root = await mkdtemp(join(host.dataHome, 'vault-'));
  await runtimeBridge.vault.setRoot(root);
  const state: VaultState = { vaultRoot: root, masterKey: await cryptoService.generateKey(), config: null, manifest: null };
  const keptKey = state.masterKey!.slice();
  const outbox: OutboxRecord[] = [];
  const repository = repositoryOver(state, outbox);
  await repository.createVaultDirectories();
  await repository.loadManifest();
  return {
    root,
    state,
    outbox,
    repository,
    async lock() {
      state.locking = true;
      await repository.settle();
      repository.dropKeys();
      state.masterKey?.fill(0);
      state.masterKey = null;
      state.manifest = null;
      state.locking = false;
    },
    async reopen() {
      const again: VaultState = { ...state, locking: false, masterKey: keptKey.slice(), manifest: null };
      const reopened = repositoryOver(again, []);
      await reopened.loadManifest();
      return reopened;
    },
  };
}
