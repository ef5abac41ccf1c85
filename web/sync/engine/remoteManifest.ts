// The remote manifest and the remote documents it names. The manifest is
// read by ETag (an unchanged one costs no body) and written on the condition
// that the remote is still the one it was built on, where the service
// honours conditions; a service that does not know them gets unconditional
// writes for the rest of the session.
import { cryptoService, withKey } from '../../vault/crypto/cryptoService';
import type { DocumentEntry, DocumentRecord, Manifest } from '../../vault/layout/manifest';
import { checkManifestVersion, normalizeManifest } from '../../vault/layout/manifest';
import { MANIFEST_FILE } from '../../vault/layout/paths';
import { base64ToBytes, bytesToBase64, utf8Bytes, utf8Text } from '../../vault/repository/codec';
import { objectKey, versionObjectKey } from '../remoteLayout';
import { RemoteStoreError, type WriteConditions } from '../remoteStore';
import { stagingPath, vaultIdOf, withMasterKey, type SyncContext } from './engineContext';

export interface RemoteManifestRead {
  /** The remote manifest, or null when there is none. */
  manifest: Manifest | null;
  /** Whether it changed since the last read or write of this session. */
  changed: boolean;
}

async function sealManifest(context: SyncContext, manifest: Manifest): Promise<string> {
  return withMasterKey(context, async (key) => bytesToBase64(await cryptoService.encryptBytes(utf8Bytes(JSON.stringify(manifest)), key)));
}

async function openManifest(context: SyncContext, base64: string): Promise<Manifest> {
  return withMasterKey(context, async (key) => {
    const plain = await cryptoService.decryptBytes(await base64ToBytes(base64), key);
    return normalizeManifest(checkManifestVersion(JSON.parse(utf8Text(plain))));
  });
}

/** Reads the remote manifest; any failure to read it throws, so nothing is published on the belief that the remote is empty. */
export async function readRemoteManifest(context: SyncContext): Promise<RemoteManifestRead> {
  const cached = context.state.remoteManifest;
  const object = await context.remote.get(objectKey(vaultIdOf(context), MANIFEST_FILE), cached?.etag);
  if (object === 'unchanged' && cached) return { manifest: structuredClone(cached.manifest), changed: false };
  if (!object || object === 'unchanged') {
    context.state.remoteManifest = null;
    return { manifest: null, changed: cached !== null };
  }
  const manifest = await openManifest(context, object.base64);
  context.state.remoteManifest = object.etag ? { manifest: structuredClone(manifest), etag: object.etag } : null;
  return { manifest, changed: true };
}

export type PutOutcome = 'published' | 'raced';

/**
 * Uploads `manifest` as the remote one. `basedOn` is the remote it was built
 * on (null: there was none); "raced" when the service refused because the
 * remote changed since. `force` uploads without any condition.
 */
export async function putRemoteManifest(context: SyncContext, manifest: Manifest, basedOn: Manifest | null, force = false): Promise<PutOutcome> {
  const files = context.vault.files();
  const key = objectKey(vaultIdOf(context), MANIFEST_FILE);
  const staged = stagingPath(context, MANIFEST_FILE);
  await files.writeBinaryBase64(staged, await sealManifest(context, manifest));
  const cachedEtag = basedOn && context.state.remoteManifest ? context.state.remoteManifest.etag : undefined;
  const conditions: WriteConditions =
    force || !context.state.conditionalWrites ? {} : basedOn ? (cachedEtag ? { ifMatch: cachedEtag } : {}) : { ifNoneMatch: '*' };
  try {
    let etag: string | null;
    try {
      etag = await context.remote.uploadVaultFile(key, staged, conditions);
    } catch (error) {
      if (error instanceof RemoteStoreError && error.preconditionFailed) {
        context.state.remoteManifest = null;
        return 'raced';
      }
      if (!(error instanceof RemoteStoreError && error.conditionsUnsupported) || Object.keys(conditions).length === 0) throw error;
      context.state.conditionalWrites = false;
      etag = await context.remote.uploadVaultFile(key, staged);
    }
    context.state.remoteManifest = etag ? { manifest: structuredClone(manifest), etag } : null;
    return 'published';
  } finally {
    await files.delete(staged).catch(() => {});
  }
}

/** The content of a sealed document file, opened with the key `entry` wraps. */
export async function openDocument(context: SyncContext, entry: DocumentEntry, base64: string): Promise<string> {
  const docKey = await withMasterKey(context, async (key) => cryptoService.decryptBytes(await base64ToBytes(entry.docKeyEnc), key));
  return withKey(docKey, async (key) => {
    const plain = await cryptoService.decryptBytes(await base64ToBytes(base64), key);
    const record = JSON.parse(utf8Text(plain)) as Partial<DocumentRecord> | null;
    return typeof record?.content === 'string' ? record.content : '';
  });
}

/** The content of one published revision, from its immutable copy; null when the copy cannot be had or opened. */
export async function revisionContent(
  context: SyncContext,
  docId: string,
  revisionId: string,
  keyHolders: DocumentEntry[],
): Promise<string | null> {
  const object = await context.remote.get(versionObjectKey(vaultIdOf(context), docId, revisionId));
  if (!object || object === 'unchanged') return null;
  for (const holder of keyHolders) {
    try {
      return await openDocument(context, holder, object.base64);
    } catch {
      // Sealed under another key (a document made twice under one id): try the next.
    }
  }
  return null;
}

/** The remote document's text; its revision copy first, its file for a revision published without one. */
export async function remoteDocumentContent(context: SyncContext, docId: string, entry: DocumentEntry): Promise<string> {
  if (entry.deleted) return '';
  const copy = await revisionContent(context, docId, entry.revisionId, [entry]);
  if (copy !== null) return copy;
  const object = await context.remote.get(objectKey(vaultIdOf(context), entry.file));
  if (!object || object === 'unchanged') throw new Error(`Failed to download remote document: ${entry.file}`);
  return openDocument(context, entry, object.base64);
}
