// The only code that writes the vault's configuration, manifest and document
// files. Each document is sealed under its own key, which the manifest keeps
// wrapped under the master key.
import type { RuntimeAdapter } from '../../runtime/runtimeAdapter';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { createLogger } from '../../runtime/logger';
import { contentHash } from '../crypto/contentHash';
import { cryptoService, dropKey, withKey } from '../crypto/cryptoService';
import { createRevisionId, getDeviceId } from '../layout/deviceId';
import {
  checkManifestVersion,
  defaultEmptyManifest,
  needsSchemaUpgrade,
  normalizeManifest,
  type DocumentEntry,
  type DocumentRecord,
  type Manifest,
  type TreeNode,
} from '../layout/manifest';
import {
  BACKUPS_DIR,
  docFilePath,
  manifestBackupPath,
  MANIFEST_FILE,
  normalizeVaultPath,
  parentDirOf,
  trashFilePath,
  VAULT_CONFIG_FILE,
  VAULT_DIRECTORIES,
} from '../layout/paths';
import { parseVaultConfig, serializeVaultConfig, type VaultConfig } from '../layout/vaultConfig';
import { base64ToBytes, bytesToBase64, utf8Bytes, utf8Text } from './codec';
import { inactiveSyncOutbox, type FlushMode, type SyncOutbox } from './syncOutbox';

export const VAULT_LOCKED = 'Vault is locked';
export const NO_MASTER_KEY = 'No master key';
export const DOCUMENT_NOT_FOUND = 'Document not found in manifest';
export const VAULT_CONFIG_UNAVAILABLE = 'Vault config unavailable';
export const VAULT_ROOT_UNAVAILABLE = 'Vault root unavailable';
export const MANIFEST_NOT_LOADED = 'Manifest not loaded';
/** A write that expected another revision of the document: someone wrote it meanwhile. */
export const DOCUMENT_CHANGED = 'Document changed meanwhile';

/** How the host's file errors end for a missing file (ENOENT and ERROR_FILE_NOT_FOUND are both 2). */
const FILE_NOT_FOUND_SUFFIX = '(os error 2)';

/** Local writes are remembered this long, so the watcher's echoes of them can be ignored. */
export const LOCAL_WRITE_WINDOW_MS = 5000;

export type VaultFiles = Pick<
  RuntimeAdapter['vault'],
  'exists' | 'mkdir' | 'readText' | 'readBinaryBase64' | 'writeText' | 'writeBinaryBase64' | 'rename' | 'delete'
>;

/** The vault state the repository works over; the vault store owns it. */
export interface DocumentRepositoryContext {
  /** The host's vault file commands; runtimeBridge.vault when left out. */
  vault?: () => VaultFiles;
  /** The sync engine's outbox; nothing is queued when left out. */
  outbox?: () => SyncOutbox;
  vaultRoot: () => string | null;
  masterKey: () => Uint8Array | null;
  config: () => VaultConfig | null;
  setConfig: (config: VaultConfig | null) => void;
  manifest: () => Manifest | null;
  setManifest: (manifest: Manifest | null) => void;
}

export interface WriteVaultTextOptions {
  queueRemote?: boolean;
  flush?: FlushMode;
}

export interface WriteDocumentOptions {
  queueRemote?: boolean;
  preserveRevisionId?: boolean;
  parentRevisionId?: string;
  /** Write only over this revision; any other fails with DOCUMENT_CHANGED (sync's merges). */
  expectRevisionId?: string;
}

/**
 * One operation's hold on the unlocked vault: its own copy of the master key,
 * taken when the operation was asked for, and the lock epoch it belongs to.
 */
interface Session {
  masterKey: Uint8Array;
  epoch: number;
}

const logger = createLogger('DocumentRepository');

function isZeroed(key: Uint8Array): boolean {
  return key.every((byte) => byte === 0);
}

function nextRevision(revision: unknown): number {
  return (typeof revision === 'number' && revision > 0 ? revision : 1) + 1;
}

export function createDocumentRepository(context: DocumentRepositoryContext) {
  const files = () => (context.vault ?? (() => runtimeBridge.vault))();
  const outbox = () => context.outbox?.() ?? inactiveSyncOutbox;

  const keyCache = new Map<string, Uint8Array>();
  const writeQueues = new Map<string, Promise<void>>();
  const entriesInCreation = new Map<string, Promise<DocumentEntry>>();
  const localWrites = new Map<string, number>();
  // Bumped by dropKeys: work begun before a lock may not touch the vault after it.
  let epoch = 0;
  // The epoch in which the current manifest was loaded (or started empty); null when it was not.
  let loadedEpoch: number | null = null;
  let runningManifestSave: Promise<void> | null = null;
  let nextManifestSave: { promise: Promise<void>; epoch: number } | null = null;

  // --- session and state checks ---------------------------------------------

  /** Copies the master key now; a missing or already zeroed key means locked. */
  function openSession(message = VAULT_LOCKED): Session {
    const key = context.masterKey();
    if (!key || isZeroed(key)) throw new Error(message);
    return { masterKey: key.slice(), epoch };
  }

  async function withSession<T>(use: (session: Session) => Promise<T>, message = VAULT_LOCKED): Promise<T> {
    const session = openSession(message);
    return withKey(session.masterKey, () => use(session));
  }

  /** Called right before anything reaches the disk or the shared state. */
  function ensureCurrent(session: Session): void {
    if (session.epoch !== epoch) throw new Error(VAULT_LOCKED);
  }

  function currentManifest(session: Session): Manifest {
    ensureCurrent(session);
    const manifest = context.manifest();
    if (!manifest) throw new Error(VAULT_LOCKED);
    return manifest;
  }

  /** A manifest may be written only when it came from disk (or was started empty) in this session. */
  function loadedManifest(session: Session): Manifest {
    const manifest = currentManifest(session);
    if (loadedEpoch !== epoch) throw new Error(MANIFEST_NOT_LOADED);
    return manifest;
  }

  // --- local-write marks -------------------------------------------------------

  function pruneLocalWrites(now: number): void {
    for (const [path, at] of localWrites) {
      if (now - at > LOCAL_WRITE_WINDOW_MS) localWrites.delete(path);
    }
  }

  function markLocalWrite(path: string): void {
    const now = Date.now();
    pruneLocalWrites(now);
    localWrites.set(normalizeVaultPath(path), now);
  }

  function wasRecentlyWrittenLocally(path: string, windowMs = LOCAL_WRITE_WINDOW_MS): boolean {
    const now = Date.now();
    pruneLocalWrites(now);
    const at = localWrites.get(normalizeVaultPath(path));
    return at !== undefined && now - at <= windowMs;
  }

  // --- keys ---------------------------------------------------------------------

  function clearKeyCache(): void {
    for (const key of keyCache.values()) dropKey(key);
    keyCache.clear();
  }

  /** A copy of the document's key that the caller owns and drops. */
  async function docKeyFor(session: Session, id: string): Promise<Uint8Array> {
    const cached = keyCache.get(id);
    if (cached) return cached.slice();
    const entry = currentManifest(session).docs[id];
    if (!entry) throw new Error(DOCUMENT_NOT_FOUND);
    const key = await cryptoService.decryptBytes(await base64ToBytes(entry.docKeyEnc), session.masterKey);
    try {
      ensureCurrent(session);
    } catch (error) {
      dropKey(key);
      throw error;
    }
    // Another caller may have unwrapped it meanwhile; keep one key per document.
    const raced = keyCache.get(id);
    if (raced) {
      dropKey(key);
      return raced.slice();
    }
    keyCache.set(id, key);
    return key.slice();
  }

  // --- sealing --------------------------------------------------------------------

  async function sealJson(value: unknown, key: Uint8Array): Promise<string> {
    return bytesToBase64(await cryptoService.encryptBytes(utf8Bytes(JSON.stringify(value)), key));
  }

  async function openJson(base64: string, key: Uint8Array): Promise<unknown> {
    return JSON.parse(utf8Text(await cryptoService.decryptBytes(await base64ToBytes(base64), key)));
  }

  async function readContentWithKey(file: string, docKey: Uint8Array): Promise<string> {
    const record = (await openJson(await files().readBinaryBase64(file), docKey)) as Partial<DocumentRecord> | null;
    return typeof record?.content === 'string' ? record.content : '';
  }

  // --- manifest -------------------------------------------------------------------

  async function writeManifestNow(session: Session): Promise<void> {
    const sealed = await sealJson(loadedManifest(session), session.masterKey);
    ensureCurrent(session);
    markLocalWrite(MANIFEST_FILE);
    await files().writeBinaryBase64(MANIFEST_FILE, sealed);
  }

  /**
   * Saves the in-memory manifest as it is when the save starts. Saves run one
   * after another, and callers arriving while one is waiting share it: it
   * starts after their changes, so it carries them, and a burst of writes costs
   * two saves instead of one each. The creator's session outlives the save
   * because the creator awaits it.
   */
  function persistManifest(session: Session): Promise<void> {
    loadedManifest(session);
    if (nextManifestSave?.epoch === session.epoch) return nextManifestSave.promise;
    const previous = runningManifestSave;
    const slot = { epoch: session.epoch, promise: Promise.resolve() };
    slot.promise = (async () => {
      // Always yields first, so `slot.promise` is set before it is read below.
      await previous?.catch(() => {});
      if (nextManifestSave === slot) nextManifestSave = null;
      runningManifestSave = slot.promise;
      try {
        await writeManifestNow(session);
      } finally {
        if (runningManifestSave === slot.promise) runningManifestSave = null;
      }
    })();
    nextManifestSave = slot;
    return slot.promise;
  }

  async function saveManifest(options: { queueRemote?: boolean } = {}): Promise<void> {
    await withSession(async (session) => {
      await persistManifest(session);
      if (options.queueRemote !== false) await outbox().enqueueManifest();
    });
  }

  function setLoadedManifest(manifest: Manifest): void {
    context.setManifest(manifest);
    clearKeyCache();
    loadedEpoch = epoch;
  }

  /** A new vault's manifest: empty, and the one that may be saved from now on. */
  function startEmptyManifest(): void {
    setLoadedManifest(defaultEmptyManifest());
  }

  /**
   * The sealed manifest, or null when there is none. Only a missing file
   * counts as none: any other failure to read it is thrown, so an unreadable
   * manifest is never replaced by an empty one.
   */
  async function readManifestFile(): Promise<string | null> {
    try {
      return await files().readBinaryBase64(MANIFEST_FILE);
    } catch (error) {
      if (error instanceof Error && error.message.endsWith(FILE_NOT_FOUND_SUFFIX)) return null;
      throw error;
    }
  }

  async function loadManifest(): Promise<void> {
    await withSession(async (session) => {
      loadedEpoch = null;
      const stored = await readManifestFile();
      if (stored === null) {
        ensureCurrent(session);
        setLoadedManifest(defaultEmptyManifest());
        await persistManifest(session);
        await outbox().enqueueManifest();
        return;
      }
      const raw = checkManifestVersion(await openJson(stored, session.masterKey));
      const upgrade = needsSchemaUpgrade(raw);
      const manifest = normalizeManifest(raw);
      ensureCurrent(session);
      if (upgrade) {
        // The old bytes are kept before anything could write the new layout over them.
        const backup = manifestBackupPath(Date.now());
        await files().mkdir(BACKUPS_DIR);
        ensureCurrent(session);
        markLocalWrite(backup);
        await files().writeBinaryBase64(backup, stored);
        ensureCurrent(session);
        logger.info(`Manifest schema upgraded; previous manifest kept as ${backup}`);
      }
      setLoadedManifest(manifest);
      if (upgrade) await persistManifest(session);
    }, NO_MASTER_KEY);
  }

  async function serializeManifest(): Promise<string> {
    return withSession(async (session) => sealJson(currentManifest(session), session.masterKey));
  }

  async function parseManifestBase64(base64: string): Promise<Manifest> {
    return withSession(
      async (session) => normalizeManifest(checkManifestVersion(await openJson(base64, session.masterKey))),
      NO_MASTER_KEY,
    );
  }

  async function updateIndex(nodes: TreeNode[], expandedFolders?: string[]): Promise<void> {
    await withSession(async (session) => {
      const manifest = context.manifest();
      if (!manifest || loadedEpoch !== epoch) throw new Error(MANIFEST_NOT_LOADED);
      manifest.nodes = nodes;
      if (expandedFolders) manifest.expandedFolders = expandedFolders;
      await persistManifest(session);
      await outbox().enqueueManifest();
    });
  }

  // --- configuration and plain files ------------------------------------------------

  async function writeVaultText(path: string, text: string, options: WriteVaultTextOptions = {}): Promise<void> {
    if (!context.vaultRoot()) throw new Error(VAULT_ROOT_UNAVAILABLE);
    const parent = parentDirOf(path);
    if (parent) await files().mkdir(parent);
    markLocalWrite(path);
    await files().writeText(path, text);
    if (options.queueRemote === false) return;
    await outbox().enqueueUpload({
      relativePath: path,
      base64Data: await bytesToBase64(utf8Bytes(text)),
      contentHash: await contentHash(text),
      flush: options.flush ?? 'immediate',
    });
  }

  /** Writes "vault.json"; a given configuration becomes the current one once it is on disk. */
  async function writeVaultConfig(next?: VaultConfig): Promise<void> {
    const config = next ?? context.config();
    if (!config) throw new Error(VAULT_CONFIG_UNAVAILABLE);
    await writeVaultText(VAULT_CONFIG_FILE, serializeVaultConfig(config), { flush: 'immediate' });
    if (next) context.setConfig(next);
  }

  async function refreshVaultConfig(): Promise<void> {
    if (!context.vaultRoot() || !(await files().exists(VAULT_CONFIG_FILE))) {
      context.setConfig(null);
      return;
    }
    context.setConfig(parseVaultConfig(await files().readText(VAULT_CONFIG_FILE)));
  }

  async function createVaultDirectories(): Promise<void> {
    for (const directory of VAULT_DIRECTORIES) await files().mkdir(directory);
  }

  // --- documents ------------------------------------------------------------------------

  /** Runs `work` after every earlier operation on the same document has settled. */
  function inDocumentQueue<T>(id: string, work: () => Promise<T>): Promise<T> {
    const previous = writeQueues.get(id) ?? Promise.resolve();
    const result = previous.then(work);
    const tail = result.then(
      () => {},
      () => {},
    );
    writeQueues.set(id, tail);
    void tail.then(() => {
      if (writeQueues.get(id) === tail) writeQueues.delete(id);
    });
    return result;
  }

  /** Asked for now, run in the document's queue, under a key copy held for the whole run. */
  function queuedDocumentOperation<T>(id: string, work: (session: Session) => Promise<T>): Promise<T> {
    let session: Session;
    try {
      session = openSession();
    } catch (error) {
      return Promise.reject(error);
    }
    return inDocumentQueue(id, () => withKey(session.masterKey, () => work(session)));
  }

  async function createEntry(session: Session, id: string, queueRemote: boolean): Promise<DocumentEntry> {
    const docKey = await cryptoService.generateKey();
    try {
      const now = Date.now();
      const emptyHash = await contentHash('');
      const entry: DocumentEntry = {
        file: docFilePath(id),
        updatedAt: now,
        revision: 1,
        lastSyncedRevision: 0,
        revisionId: createRevisionId(now),
        contentHash: emptyHash,
        lastWriterDeviceId: getDeviceId(),
        docKeyEnc: await bytesToBase64(await cryptoService.encryptBytes(docKey, session.masterKey)),
      };
      const record: DocumentRecord = { version: 1, meta: { title: '', createdAt: now, updatedAt: now }, content: '' };
      const sealed = await sealJson(record, docKey);
      currentManifest(session);
      markLocalWrite(entry.file);
      await files().writeBinaryBase64(entry.file, sealed);
      // The entry appears only once its file exists, so no manifest save can list a missing file.
      const manifest = currentManifest(session);
      manifest.docs[id] = entry;
      keyCache.get(id)?.fill(0);
      keyCache.set(id, docKey);
      await persistManifest(session);
      if (queueRemote) {
        await outbox().enqueueUpload({
          relativePath: entry.file,
          base64Data: sealed,
          contentHash: emptyHash,
          docId: id,
          revision: entry.revision,
          revisionId: entry.revisionId,
          content: '',
          baseRevisionId: entry.revisionId,
          baseContent: '',
          baseContentHash: emptyHash,
        });
        await outbox().enqueueManifest();
      }
      return manifest.docs[id] ?? entry;
    } catch (error) {
      if (keyCache.get(id) !== docKey) dropKey(docKey);
      throw error;
    }
  }

  async function ensureEntry(session: Session, id: string, queueRemote: boolean): Promise<DocumentEntry> {
    const existing = currentManifest(session).docs[id];
    if (existing) return existing;
    // Two callers must not make two keys for one document.
    let creating = entriesInCreation.get(id);
    if (!creating) {
      creating = createEntry(session, id, queueRemote).finally(() => entriesInCreation.delete(id));
      entriesInCreation.set(id, creating);
    }
    return creating;
  }

  async function ensureDocumentEntry(id: string, queueRemote = true): Promise<DocumentEntry> {
    return withSession((session) => ensureEntry(session, id, queueRemote));
  }

  /** A copy of the document's key; the caller owns it and drops it (`dropKey`) when done. */
  async function getDocKey(id: string): Promise<Uint8Array> {
    return withSession((session) => docKeyFor(session, id));
  }

  async function readDocumentContent(id: string): Promise<string> {
    return withSession(async (session) => {
      const entry = currentManifest(session).docs[id];
      if (!entry) return '';
      return withKey(await docKeyFor(session, id), (docKey) => readContentWithKey(entry.file, docKey));
    });
  }

  function writeDocumentContent(
    id: string,
    title: string,
    content: string,
    options: WriteDocumentOptions = {},
  ): Promise<void> {
    return queuedDocumentOperation(id, async (session) => {
      if (options.expectRevisionId !== undefined && currentManifest(session).docs[id]?.revisionId !== options.expectRevisionId) {
        throw new Error(DOCUMENT_CHANGED);
      }
      const entry = await ensureEntry(session, id, false);
      await withKey(await docKeyFor(session, id), async (docKey) => {
        const baseRevisionId = entry.revisionId;
        // A damaged file must never block its own repair.
        const baseContent = await readContentWithKey(entry.file, docKey).catch(() => '');
        const baseContentHash = await contentHash(baseContent);
        const now = Date.now();
        const record: DocumentRecord = { version: 1, meta: { title, updatedAt: now }, content };
        const sealed = await sealJson(record, docKey);
        const newHash = await contentHash(content);
        currentManifest(session);
        markLocalWrite(entry.file);
        await files().writeBinaryBase64(entry.file, sealed);
        ensureCurrent(session);

        entry.updatedAt = now;
        entry.revision = nextRevision(entry.revision);
        if (!options.preserveRevisionId) {
          entry.parentRevisionId = options.parentRevisionId ?? baseRevisionId;
          entry.revisionId = createRevisionId(now);
        }
        entry.contentHash = newHash;
        entry.lastWriterDeviceId = getDeviceId();
        // Saving a document in the trash keeps it there; only restoreDocument brings it back.
        entry.deleted = entry.deleted === true;
        await persistManifest(session);

        if (options.queueRemote === false) return;
        await outbox().enqueueUpload({
          relativePath: entry.file,
          base64Data: sealed,
          contentHash: newHash,
          docId: id,
          revision: entry.revision,
          revisionId: entry.revisionId,
          content,
          baseRevisionId,
          baseContent,
          baseContentHash,
        });
        await outbox().enqueueManifest();
      });
    });
  }

  /** Moves a document to the trash or back: a new revision whose file sits at `target`. */
  async function moveDocument(session: Session, id: string, target: string, toTrash: boolean): Promise<void> {
    const entry = currentManifest(session).docs[id];
    if (!entry) return;
    const previousPath = entry.file;
    const moved = previousPath !== target;
    if (moved) {
      markLocalWrite(previousPath);
      markLocalWrite(target);
      await files().rename(previousPath, target);
      entry.file = target;
    }
    ensureCurrent(session);
    const now = Date.now();
    entry.deleted = toTrash;
    if (toTrash) entry.deletedAt = now;
    else delete entry.deletedAt;
    entry.updatedAt = now;
    entry.revision = nextRevision(entry.revision);
    entry.parentRevisionId = entry.revisionId;
    entry.revisionId = createRevisionId(now);
    entry.lastWriterDeviceId = getDeviceId();
    await persistManifest(session);

    if (moved) await outbox().enqueueDelete(previousPath);
    const base64Data = await files().readBinaryBase64(target);
    const content = await withKey(await docKeyFor(session, id), (docKey) =>
      readContentWithKey(target, docKey).catch(() => ''),
    );
    await outbox().enqueueUpload({
      relativePath: target,
      base64Data,
      contentHash: entry.contentHash,
      docId: id,
      revision: entry.revision,
      revisionId: entry.revisionId,
      content,
      baseRevisionId: entry.parentRevisionId,
      baseContent: '',
      baseContentHash: entry.contentHash,
    });
    await outbox().enqueueManifest();
  }

  // Moves and purges share the document's queue with its writes, so that a
  // write never recreates a file at the path it was just moved from.
  function deleteDocument(id: string): Promise<void> {
    return queuedDocumentOperation(id, (session) => moveDocument(session, id, trashFilePath(id), true));
  }

  function restoreDocument(id: string): Promise<void> {
    return queuedDocumentOperation(id, (session) => moveDocument(session, id, docFilePath(id), false));
  }

  function purgeDocument(id: string): Promise<void> {
    return queuedDocumentOperation(id, async (session) => {
      const manifest = currentManifest(session);
      const entry = manifest.docs[id];
      if (!entry) return;
      markLocalWrite(entry.file);
      await files().delete(entry.file);
      ensureCurrent(session);
      delete manifest.docs[id];
      dropKey(keyCache.get(id));
      keyCache.delete(id);
      await persistManifest(session);
      await outbox().enqueueDelete(entry.file, entry);
      await outbox().enqueueManifest();
    });
  }

  /** Runs `work` once every earlier operation on the document has settled, and before any later one starts. */
  function runExclusive<T>(id: string, work: () => Promise<T>): Promise<T> {
    return inDocumentQueue(id, work);
  }

  /** Zeroes and forgets the cached key of a document whose entry was replaced. */
  function dropDocumentKey(id: string): void {
    dropKey(keyCache.get(id));
    keyCache.delete(id);
  }

  async function copyDocument(sourceId: string, targetId: string): Promise<void> {
    await writeDocumentContent(targetId, '', await readDocumentContent(sourceId));
  }

  // --- lock support -------------------------------------------------------------------------

  /** Resolves once every queued write, entry creation and manifest save has finished. */
  async function settle(): Promise<void> {
    for (;;) {
      const pending: Promise<unknown>[] = [...writeQueues.values(), ...entriesInCreation.values()];
      if (runningManifestSave) pending.push(runningManifestSave);
      if (nextManifestSave) pending.push(nextManifestSave.promise);
      if (pending.length === 0) return;
      await Promise.allSettled(pending);
    }
  }

  /**
   * Zeroes and forgets every document key and local-write mark, and ends the
   * session: work begun before this call fails with "Vault is locked" before
   * it touches the vault again, and the manifest must be loaded anew.
   */
  function dropKeys(): void {
    epoch += 1;
    loadedEpoch = null;
    clearKeyCache();
    localWrites.clear();
  }

  /** What the vault store re-exports; loading the manifest and the configuration it wraps itself. */
  const operations = {
    serializeManifest,
    parseManifestBase64,
    writeVaultConfig,
    writeVaultText,
    saveManifest,
    ensureDocumentEntry,
    getDocKey,
    readDocumentContent,
    writeDocumentContent,
    deleteDocument,
    restoreDocument,
    purgeDocument,
    copyDocument,
    updateIndex,
    createVaultDirectories,
    markLocalWrite,
    wasRecentlyWrittenLocally,
  };

  return {
    ...operations,
    operations,
    refreshVaultConfig,
    loadManifest,
    startEmptyManifest,
    settle,
    dropKeys,
    runExclusive,
    dropDocumentKey,
  };
}

export type DocumentRepository = ReturnType<typeof createDocumentRepository>;
