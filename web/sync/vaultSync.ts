// The remote sync engine assembled over a vault: its state, its document
// repository, the host's commands and the S3 profile. The vault store builds
// it this way, and so do the two-device tests.
import type { S3Config } from '../runtime/hostTypes';
import type { RuntimeAdapter } from '../runtime/runtimeAdapter';
import { runtimeBridge } from '../runtime/runtimeBridge';
import type { Manifest } from '../vault/layout/manifest';
import type { DocumentRepository } from '../vault/repository/documentRepository';
import type { SyncOutbox } from '../vault/repository/syncOutbox';
import { createHostRemoteStore } from './remoteStore';
import { syncTargetOf } from './s3Profile';
import { createSyncEngine, type AppliedChanges, type MergeFunction } from './syncEngine';

export type SyncHost = Pick<RuntimeAdapter, 'vault' | 's3' | 'storage'>;

export interface VaultSyncContext {
  repository: DocumentRepository;
  host: () => SyncHost;
  vaultId: () => string | null;
  isUnlocked: () => boolean;
  manifest: () => Manifest | null;
  masterKey: () => Uint8Array | null;
  deviceId: () => string;
  /** The S3 profile as the host reads it, with the `enabled` and `syncEnabled` switches. */
  s3Config: () => S3Config & { enabled: boolean; syncEnabled: boolean };
  hasNativeHost: () => boolean;
  isCriticalOperationActive: () => boolean;
  merge: MergeFunction;
  /** How this device names itself to the others; the host's platform when left out. */
  deviceLabel?: () => string;
  onApplied?: (changes: AppliedChanges) => void;
}

export function createVaultSync(context: VaultSyncContext) {
  const { repository } = context;
  let deferUntil = 0;

  const engine = createSyncEngine({
    vault: {
      vaultId: context.vaultId,
      isUnlocked: context.isUnlocked,
      manifest: context.manifest,
      masterKey: context.masterKey,
      files: () => context.host().vault,
      markLocalWrite: repository.markLocalWrite,
      recordSyncChanges: repository.recordSyncChanges,
      readDocumentContent: repository.readDocumentContent,
      removeAttachments: repository.removeAttachments,
      unnamedAttachments: repository.unnamedAttachments,
      writeDocumentContent: (id, title, content, options) => repository.writeDocumentContent(id, title, content, options),
      replaceVaultText: (path, next) => repository.replaceVaultText(path, next, { queueRemote: false }),
      runExclusive: repository.runExclusive,
      dropDocumentKey: repository.dropDocumentKey,
      refreshVaultConfig: repository.refreshVaultConfig,
    },
    remote: createHostRemoteStore({ s3: () => context.host().s3, config: context.s3Config }),
    storage: () => context.host().storage,
    deviceId: context.deviceId,
    deviceLabel: context.deviceLabel ?? (() => runtimeBridge.runtime.platform),
    isActive: () => {
      const profile = context.s3Config();
      return context.hasNativeHost() && context.vaultId() !== null && profile.enabled && profile.syncEnabled;
    },
    shouldDeferFlush: () => Date.now() < deferUntil,
    remoteTarget: () => syncTargetOf(context.s3Config()),
    isCriticalOperationActive: context.isCriticalOperationActive,
    merge: context.merge,
    onApplied: (changes) => context.onApplied?.(changes),
  });

  /** What the repository queues into. */
  const outbox: SyncOutbox = {
    enqueueUpload: (upload) => engine.syncOutbox.enqueueUpload(upload),
    enqueueDelete: (relativePath, purgedEntry) =>
      engine.syncOutbox.enqueueDelete(relativePath, purgedEntry ? { purgedEntry } : {}),
    enqueueManifest: () => engine.syncOutbox.enqueueManifest(),
  };

  /** Uploads wait until `ms` from now at least (the user is typing). */
  function deferRemoteFlush(ms: number): void {
    deferUntil = Math.max(deferUntil, Date.now() + ms);
  }

  return { engine, outbox, deferRemoteFlush };
}

export type VaultSync = ReturnType<typeof createVaultSync>;
