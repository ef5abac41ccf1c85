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
  ASSETS_DIR,
  attachmentFilePath,
  attachmentIdsNamedIn,
  BACKUPS_DIR,
  docFilePath,
  manifestBackupPath,
  MANIFEST_FILE,
  MANIFEST_JOURNAL_FILE,
  normalizeVaultPath,
  parentDirOf,
  trashFilePath,
  VAULT_CONFIG_FILE,
  VAULT_DIRECTORIES,
} from '../layout/paths';
import { parseVaultConfig, serializeVaultConfig, type VaultConfig } from '../layout/vaultConfig';
import { openAttachment, sealAttachment, type OpenedAttachment } from './attachmentFile';
import { base64ToBytes, bytesToBase64, utf8Bytes, utf8Text } from './codec';
import { parseDecryptedJson } from './decryptedJson';
import { applyChanges, createBaseline, hasChanges, type ManifestChanges } from './manifestChanges';
import { changesToReplay, manifestVersionOf, openJournal, type JournalRecord } from './manifestJournal';
import { createManifestWriter, MANIFEST_NOT_LOADED } from './manifestWriter';
import { inactiveSyncOutbox, type FlushMode, type SyncOutbox } from './syncOutbox';
import { createSessionGuard, VAULT_LOCKED, type Session } from './vaultSession';

export { MANIFEST_NOT_LOADED, VAULT_LOCKED };
export const NO_MASTER_KEY = 'No master key';
export const DOCUMENT_NOT_FOUND = 'Document not found in manifest';
export const VAULT_CONFIG_UNAVAILABLE = 'Vault config unavailable';
export const VAULT_ROOT_UNAVAILABLE = 'Vault root unavailable';
/** A vault whose manifest must exist (its password is verified by opening it) has none. */
export const MANIFEST_MISSING = 'Manifest missing';
/** A write that expected another revision of the document: someone wrote it meanwhile. */
export const DOCUMENT_CHANGED = 'Document changed meanwhile';

/** How the host's file errors end for a missing file (ENOENT and ERROR_FILE_NOT_FOUND are both 2). */
const FILE_NOT_FOUND_SUFFIX = '(os error 2)';

/** Local writes are remembered this long, so the watcher's echoes of them can be ignored. */
export const LOCAL_WRITE_WINDOW_MS = 5000;

export type VaultFiles = Pick<
  RuntimeAdapter['vault'],
  'exists' | 'mkdir' | 'readText' | 'readBinary' | 'writeText' | 'writeBinaryBase64' | 'rename' | 'delete'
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
  /** While true the manifest is not saved in the background (a critical operation may be rewriting the vault). */
  holdBackgroundSaves?: () => boolean;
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
  /**
   * The revision agreed with the other devices once this write is in (a sync
   * merge's remote one), recorded with the entry: a crash cannot leave the
   * merged text standing on the old agreement.
   */
  syncBase?: DocumentEntry['syncBase'];
  /**
   * The tree to store with the write (the files store's, with the document's
   * new time), taken once the document file is written: one durable record
   * holds both.
   */
  tree?: () => TreeNode[];
}

/** What the sync engine changed in the manifest, to be recorded. */
export interface SyncManifestChanges {
  documents: ReadonlySet<string>;
  /** Document id to the path its file had. */
  removed: ReadonlyMap<string, string>;
  tree: boolean;
  /** Asset entries added or removed. */
  assets?: ReadonlySet<string>;
}

export interface LoadManifestOptions {
  /** Refuse a vault without "manifest.enc" instead of starting an empty manifest. */
  requireManifest?: boolean;
}

const logger = createLogger('DocumentRepository');

function nextRevision(revision: unknown): number {
  return (typeof revision === 'number' && revision > 0 ? revision : 1) + 1;
}

export function createDocumentRepository(context: DocumentRepositoryContext) {
  const files = () => (context.vault ?? (() => runtimeBridge.vault))();
  const outbox = () => context.outbox?.() ?? inactiveSyncOutbox;
  const sessions = createSessionGuard(context.masterKey, () => {
    writer.stop();
    clearKeyCache();
  });

  const keyCache = new Map<string, Uint8Array>();
  const writeQueues = new Map<string, Promise<void>>();
  const entriesInCreation = new Map<string, Promise<DocumentEntry>>();
  const localWrites = new Map<string, number>();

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

  // --- vault files ------------------------------------------------------------------

  /** Writes sealed bytes, unless the session ended meanwhile: nothing reaches the disk after a lock. */
  async function writeFile(session: Session, path: string, bytes: Uint8Array): Promise<void> {
    const base64 = await bytesToBase64(bytes);
    sessions.ensureCurrent(session);
    markLocalWrite(path);
    await files().writeBinaryBase64(path, base64);
  }

  async function deleteFile(session: Session, path: string): Promise<void> {
    sessions.ensureCurrent(session);
    markLocalWrite(path);
    await files().delete(path);
  }

  /** Bytes as bytes: the host serves vault files to the page without base64 where it can. */
  function readFile(path: string): Promise<Uint8Array> {
    return files().readBinary(path);
  }

  function isFileMissing(error: unknown): boolean {
    return error instanceof Error && error.message.endsWith(FILE_NOT_FOUND_SUFFIX);
  }

  /**
   * A file's bytes, or null when there is none. Only a missing file counts as
   * none: any other failure to read it is thrown, so an unreadable manifest
   * is never replaced by an empty one.
   */
  async function readOptionalFile(path: string): Promise<Uint8Array | null> {
    try {
      return await readFile(path);
    } catch (error) {
      if (isFileMissing(error)) return null;
      throw error;
    }
  }

  // --- manifest state -----------------------------------------------------------------

  const writer = createManifestWriter({
    sessions,
    manifest: () => context.manifest(),
    writeFile,
    deleteFile,
    holdBackgroundSaves: context.holdBackgroundSaves,
  });

  function currentManifest(session: Session): Manifest {
    sessions.ensureCurrent(session);
    const manifest = context.manifest();
    if (!manifest) throw new Error(VAULT_LOCKED);
    return manifest;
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
    if (!sessions.isCurrent(session)) {
      dropKey(key);
      throw new Error(VAULT_LOCKED);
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

  async function sealJson(value: unknown, key: Uint8Array): Promise<Uint8Array> {
    return cryptoService.encryptBytes(utf8Bytes(JSON.stringify(value)), key);
  }

  async function openJson(sealed: Uint8Array, key: Uint8Array): Promise<unknown> {
    return parseDecryptedJson(await cryptoService.decryptBytes(sealed, key));
  }

  function contentOf(record: unknown): string {
    const content = (record as Partial<DocumentRecord> | null)?.content;
    return typeof content === 'string' ? content : '';
  }

  async function readContentWithKey(file: string, docKey: Uint8Array): Promise<string> {
    return contentOf(await openJson(await readFile(file), docKey));
  }

  // --- manifest -------------------------------------------------------------------

  async function saveManifest(options: { queueRemote?: boolean } = {}): Promise<void> {
    await sessions.run(async (session) => {
      await writer.save(session);
      if (options.queueRemote !== false) await outbox().enqueueManifest();
    });
  }

  /**
   * Writes "manifest.enc" now when it lacks recorded changes, and waits for a
   * save under way. Anything that reads the file whole (an upload, a restore,
   * another process) calls this first. Does nothing while locked.
   */
  async function flushManifest(): Promise<void> {
    let session: Session;
    try {
      session = sessions.open();
    } catch {
      return;
    }
    try {
      await writer.flush(session);
    } finally {
      sessions.close(session);
    }
  }

  function setLoadedManifest(manifest: Manifest): void {
    context.setManifest(manifest);
    clearKeyCache();
  }

  /** A new vault's manifest: empty, and the one that may be saved from now on. */
  function startEmptyManifest(): void {
    const session = sessions.open();
    try {
      const manifest = defaultEmptyManifest();
      setLoadedManifest(manifest);
      writer.start(session, manifestVersionOf(null), createBaseline(manifest), false);
    } finally {
      sessions.close(session);
    }
  }

  /** The journal left by an earlier session, or null when there is none or it cannot be used. */
  async function readJournal(session: Session): Promise<{ found: boolean; record: JournalRecord | null }> {
    const sealed = await readOptionalFile(MANIFEST_JOURNAL_FILE);
    if (!sealed) return { found: false, record: null };
    try {
      return { found: true, record: await openJournal(sealed, session.masterKey) };
    } catch (error) {
      logger.warn('Ignoring a manifest journal that cannot be opened', error);
      return { found: true, record: null };
    }
  }

  /**
   * Brings replayed entries in line with their files and hands them to the
   * sync engine: they were written before a crash and never queued. An entry
   * whose file holds newer content than it records (a write whose record did
   * not land) becomes a new revision of that content.
   */
  async function queueReplayed(
    session: Session,
    changes: ManifestChanges,
    storedFiles: Map<string, string | undefined>,
  ): Promise<void> {
    const manifest = currentManifest(session);
    const uploads = [];
    for (const id of Object.keys(changes.docs ?? {})) {
      const entry = manifest.docs[id];
      if (!entry) continue;
      try {
        const sealed = await readDocumentFile(session, id, entry);
        const content = await withKey(await docKeyFor(session, id), async (docKey) =>
          contentOf(await openJson(sealed, docKey)),
        );
        const hash = await contentHash(content);
        if (hash !== entry.contentHash) {
          raiseRevision(entry, Date.now());
          entry.contentHash = hash;
          writer.recordDocument(id);
        }
        uploads.push({ id, entry, hash });
      } catch (error) {
        sessions.ensureCurrent(session);
        logger.warn(`Replayed document ${id} could not be read back`, error);
      }
    }
    await writer.commit(session);
    try {
      for (const { id, entry, hash } of uploads) {
        const previous = storedFiles.get(id);
        if (previous && previous !== entry.file) await outbox().enqueueDelete(previous);
        await outbox().enqueueUpload({
          relativePath: entry.file,
          contentHash: hash,
          docId: id,
          revision: entry.revision,
          revisionId: entry.revisionId,
          baseRevisionId: entry.parentRevisionId ?? entry.revisionId,
        });
      }
      for (const file of Object.values(changes.purged ?? {})) await outbox().enqueueDelete(file);
      await outbox().enqueueManifest();
    } catch (error) {
      // The entries are safe in the journal; the sync engine finds them unsynced by their revisions.
      logger.warn('Failed to queue replayed changes for sync', error);
    }
  }

  /**
   * Loads "manifest.enc" and replays the journal of changes not yet saved into
   * it (left by a crash), before anything else can read or write the manifest.
   * A reload in the same session keeps what is pending: saved first when the
   * file is still the one it was loaded from, or, when something outside
   * replaced the file meanwhile, applied onto the file that came in, so that
   * neither the pending changes nor the incoming file are lost.
   */
  async function loadManifest(options: LoadManifestOptions = {}): Promise<void> {
    await sessions.run(async (session) => {
      let carried: ManifestChanges | null = null;
      if (writer.isLoaded(session)) {
        await settle();
        const pending = writer.unsavedChanges(session);
        if (pending && manifestVersionOf(await readOptionalFile(MANIFEST_FILE)) !== pending.version) {
          logger.warn('The manifest was replaced from outside; the changes not saved yet are applied onto the new one');
          carried = pending.changes;
        } else {
          await writer.flush(session);
        }
      }
      writer.stop();
      // Both files are read at once: the journal's round trip hides behind the manifest's.
      const [stored, journal] = await Promise.all([readOptionalFile(MANIFEST_FILE), readJournal(session)]);
      if (stored === null && options.requireManifest) throw new Error(MANIFEST_MISSING);
      let manifest = defaultEmptyManifest();
      let upgrade = false;
      if (stored !== null) {
        const raw = checkManifestVersion(await openJson(stored, session.masterKey));
        upgrade = needsSchemaUpgrade(raw);
        manifest = normalizeManifest(raw);
      }
      const version = manifestVersionOf(stored);
      const replay = journal.record ? changesToReplay(journal.record, version) : null;
      if (journal.record && !replay) logger.warn('Ignoring a manifest journal written for another manifest');
      const baseline = createBaseline(manifest);
      // Where the replayed documents were, so a move that never reached remote storage is queued as one.
      const storedFiles = new Map(Object.keys(replay?.docs ?? {}).map((id) => [id, manifest.docs[id]?.file]));
      if (replay) applyChanges(manifest, replay);
      sessions.ensureCurrent(session);
      if (upgrade && stored) {
        // The old bytes are kept before anything could write the new layout over them.
        const backup = manifestBackupPath(Date.now());
        await files().mkdir(BACKUPS_DIR);
        await writeFile(session, backup, stored);
        logger.info('Manifest schema upgraded; the previous manifest is kept among the backups');
      }
      setLoadedManifest(manifest);
      writer.start(session, version, baseline, journal.found);
      if (replay && hasChanges(replay)) {
        logger.info('Replaying manifest changes recorded before the app last stopped');
        for (const id of Object.keys(replay.docs ?? {})) writer.recordDocument(id);
        for (const [id, file] of Object.entries(replay.purged ?? {})) writer.recordDocument(id, file);
        if (replay.nodes || replay.expandedFolders) writer.recordTree();
        for (const id of [...Object.keys(replay.assets ?? {}), ...(replay.removedAssets ?? [])]) writer.recordAsset(id);
        await queueReplayed(session, replay, storedFiles);
      }
      if (carried) {
        applyChanges(manifest, carried);
        for (const id of Object.keys(carried.docs ?? {})) writer.recordDocument(id);
        for (const [id, file] of Object.entries(carried.purged ?? {})) writer.recordDocument(id, file);
        if (carried.nodes || carried.expandedFolders) writer.recordTree();
        await writer.save(session);
        await outbox().enqueueManifest();
      } else if (stored === null) {
        await writer.save(session);
        await outbox().enqueueManifest();
      } else if (upgrade) {
        await writer.save(session);
      }
    }, NO_MASTER_KEY);
  }

  async function serializeManifest(): Promise<string> {
    return sessions.run(async (session) => bytesToBase64(await sealJson(currentManifest(session), session.masterKey)));
  }

  async function parseManifestBase64(base64: string): Promise<Manifest> {
    return sessions.run(
      async (session) =>
        normalizeManifest(checkManifestVersion(await openJson(await base64ToBytes(base64), session.masterKey))),
      NO_MASTER_KEY,
    );
  }

  async function updateIndex(nodes: TreeNode[], expandedFolders?: string[]): Promise<void> {
    await sessions.run(async (session) => {
      const manifest = writer.loadedManifest(session);
      manifest.nodes = nodes;
      if (expandedFolders) manifest.expandedFolders = expandedFolders;
      writer.recordTree();
      await writer.commit(session);
      await outbox().enqueueManifest();
    });
  }

  // --- configuration and plain files ------------------------------------------------

  /**
   * Plain vault files queue like documents, under keys no document id can
   * take: one write of a file at a time. What is queued for upload waits
   * outside, since a flush it starts may write the same file.
   */
  function inFileQueue<T>(path: string, work: () => Promise<T>): Promise<T> {
    return inDocumentQueue(`file:${normalizeVaultPath(path)}`, work);
  }

  async function writeVaultText(path: string, text: string, options: WriteVaultTextOptions = {}): Promise<void> {
    await inFileQueue(path, () => writePlainFile(path, text));
    await queuePlainFile(path, text, options);
  }

  /**
   * Replaces a plain vault file by what `next` makes of the text it holds now
   * (null when there is none), with no other write of the file in between;
   * `next` giving null leaves the file as it is. Gives whether it wrote.
   */
  async function replaceVaultText(
    path: string,
    next: (current: string | null) => Promise<string | null>,
    options: WriteVaultTextOptions = {},
  ): Promise<boolean> {
    const written = await inFileQueue(path, async () => {
      const stored = await readOptionalFile(path);
      const text = await next(stored === null ? null : utf8Text(stored));
      if (text !== null) await writePlainFile(path, text);
      return text;
    });
    if (written === null) return false;
    await queuePlainFile(path, written, options);
    return true;
  }

  async function writePlainFile(path: string, text: string): Promise<void> {
    if (!context.vaultRoot()) throw new Error(VAULT_ROOT_UNAVAILABLE);
    const parent = parentDirOf(path);
    if (parent) await files().mkdir(parent);
    markLocalWrite(path);
    await files().writeText(path, text);
  }

  async function queuePlainFile(path: string, text: string, options: WriteVaultTextOptions): Promise<void> {
    if (options.queueRemote === false) return;
    await outbox().enqueueUpload({
      relativePath: path,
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

  /** Asked for now, run in the document's queue, in a session opened now. */
  function queuedDocumentOperation<T>(id: string, work: (session: Session) => Promise<T>): Promise<T> {
    let session: Session;
    try {
      session = sessions.open();
    } catch (error) {
      return Promise.reject(error);
    }
    return inDocumentQueue(id, () => work(session)).finally(() => sessions.close(session));
  }

  /** A new revision of the entry made by this device. */
  function raiseRevision(entry: DocumentEntry, now: number): void {
    entry.updatedAt = now;
    entry.revision = nextRevision(entry.revision);
    entry.parentRevisionId = entry.revisionId;
    entry.revisionId = createRevisionId(now);
    entry.lastWriterDeviceId = getDeviceId();
  }

  /**
   * Where a document's file is when it is not where its entry says: a move
   * to or from the trash whose rename landed while its record did not (the
   * app died in between). The entry follows the file, as a new revision.
   * Gives whether the file was found elsewhere.
   */
  async function relocate(session: Session, id: string, entry: DocumentEntry): Promise<boolean> {
    const inTrash = trashFilePath(id);
    const previousPath = entry.file;
    const other = previousPath === inTrash ? docFilePath(id) : previousPath === docFilePath(id) ? inTrash : null;
    if (!other || !(await files().exists(other))) return false;
    sessions.ensureCurrent(session);
    const now = Date.now();
    entry.file = other;
    entry.deleted = other === inTrash;
    if (entry.deleted) entry.deletedAt ??= now;
    else delete entry.deletedAt;
    raiseRevision(entry, now);
    writer.recordDocument(id);
    await writer.commit(session);
    logger.warn(`Document ${id} was found at its other place; its entry now says so`);
    await queueMove(id, entry, previousPath);
    return true;
  }

  /** Reads a document's file, following it when a cut-short move left it at its other place. */
  async function readDocumentFile(session: Session, id: string, entry: DocumentEntry): Promise<Uint8Array> {
    try {
      return await readFile(entry.file);
    } catch (error) {
      if (!isFileMissing(error) || !(await relocate(session, id, entry))) throw error;
      return readFile(entry.file);
    }
  }

  async function readDocument(session: Session, id: string, entry: DocumentEntry, docKey: Uint8Array): Promise<string> {
    return contentOf(await openJson(await readDocumentFile(session, id, entry), docKey));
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
      writer.loadedManifest(session);
      await writeFile(session, entry.file, sealed);
      // The entry appears only once its file exists, so no manifest save can list a missing file.
      const manifest = writer.loadedManifest(session);
      manifest.docs[id] = entry;
      keyCache.get(id)?.fill(0);
      keyCache.set(id, docKey);
      writer.recordDocument(id);
      await writer.commit(session);
      if (queueRemote) {
        await outbox().enqueueUpload({
          relativePath: entry.file,
          contentHash: emptyHash,
          docId: id,
          revision: entry.revision,
          revisionId: entry.revisionId,
          baseRevisionId: entry.revisionId,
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
    return sessions.run((session) => ensureEntry(session, id, queueRemote));
  }

  /** A copy of the document's key; the caller owns it and drops it (`dropKey`) when done. */
  async function getDocKey(id: string): Promise<Uint8Array> {
    return sessions.run((session) => docKeyFor(session, id));
  }

  async function readDocumentContent(id: string): Promise<string> {
    return sessions.run(async (session) => {
      const entry = currentManifest(session).docs[id];
      if (!entry) return '';
      return withKey(await docKeyFor(session, id), async (docKey) => {
        try {
          return await readContentWithKey(entry.file, docKey);
        } catch (error) {
          if (!isFileMissing(error)) throw error;
        }
        // Following a moved file changes the entry: that runs in the document's queue.
        return inDocumentQueue(id, () => readDocument(session, id, entry, docKey));
      });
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
        const now = Date.now();
        const record: DocumentRecord = { version: 1, meta: { title, updatedAt: now }, content };
        const sealed = await sealJson(record, docKey);
        const newHash = await contentHash(content);
        writer.loadedManifest(session);
        await writeFile(session, entry.file, sealed);
        sessions.ensureCurrent(session);

        entry.updatedAt = now;
        entry.revision = nextRevision(entry.revision);
        if (!options.preserveRevisionId) {
          entry.parentRevisionId = options.parentRevisionId ?? baseRevisionId;
          entry.revisionId = createRevisionId(now);
        }
        entry.contentHash = newHash;
        entry.lastWriterDeviceId = getDeviceId();
        if (options.syncBase) entry.syncBase = options.syncBase;
        // Saving a document in the trash keeps it there; only restoreDocument brings it back.
        entry.deleted = entry.deleted === true;
        writer.recordDocument(id);
        if (options.tree) {
          writer.loadedManifest(session).nodes = options.tree();
          writer.recordTree();
        }
        await writer.commit(session);

        if (options.queueRemote === false) return;
        await outbox().enqueueUpload({
          relativePath: entry.file,
          contentHash: newHash,
          docId: id,
          revision: entry.revision,
          revisionId: entry.revisionId,
          baseRevisionId,
        });
        await outbox().enqueueManifest();
      });
    });
  }

  /** Moves a document to the trash or back: a new revision whose file sits at `target`. */
  async function moveDocument(session: Session, id: string, target: string, toTrash: boolean): Promise<void> {
    const entry = writer.loadedManifest(session).docs[id];
    if (!entry) return;
    const previousPath = entry.file;
    const moved = previousPath !== target;
    if (moved) {
      sessions.ensureCurrent(session);
      markLocalWrite(previousPath);
      markLocalWrite(target);
      try {
        await files().rename(previousPath, target);
      } catch (error) {
        // A move whose record was lost to a crash may have happened already.
        if (!isFileMissing(error) || !(await files().exists(target))) throw error;
      }
      entry.file = target;
    }
    sessions.ensureCurrent(session);
    const now = Date.now();
    entry.deleted = toTrash;
    if (toTrash) entry.deletedAt = now;
    else delete entry.deletedAt;
    raiseRevision(entry, now);
    writer.recordDocument(id);
    await writer.commit(session);
    await queueMove(id, entry, moved ? previousPath : null);
  }

  /** Hands a move to sync: the deletion of the path the file left (if it moved), the file at its path, and the manifest. */
  async function queueMove(id: string, entry: DocumentEntry, previousPath: string | null): Promise<void> {
    if (previousPath !== null) await outbox().enqueueDelete(previousPath);
    await outbox().enqueueUpload({
      relativePath: entry.file,
      contentHash: entry.contentHash,
      docId: id,
      revision: entry.revision,
      revisionId: entry.revisionId,
      baseRevisionId: entry.parentRevisionId!,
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

  /**
   * Deletes the document for good, and with it the attachments that no other
   * document, in the trash or not, names any more.
   */
  async function purgeDocument(id: string): Promise<void> {
    const named = await attachmentsNamedBy(id);
    await purgeDocumentEntry(id);
    if (named.size > 0) await dropUnreferencedAttachments(named);
  }

  function purgeDocumentEntry(id: string): Promise<void> {
    return queuedDocumentOperation(id, async (session) => {
      const manifest = writer.loadedManifest(session);
      const entry = manifest.docs[id];
      if (!entry) return;
      // The entry goes first: a crash in between leaves a file nothing lists, never an entry without its file.
      delete manifest.docs[id];
      dropKey(keyCache.get(id));
      keyCache.delete(id);
      writer.recordDocument(id, entry.file);
      await writer.commit(session);
      // A move cut short by a crash may have left the file at its other place.
      for (const place of new Set([entry.file, docFilePath(id), trashFilePath(id)])) {
        await deleteFile(session, place).catch((error: unknown) => {
          sessions.ensureCurrent(session);
          logger.warn(`Purged document ${id}: a file of it could not be removed`, error);
        });
      }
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

  /**
   * Makes durable what the remote sync engine changed in the manifest in
   * memory: entries it replaced or stamped, entries it removed (with the path
   * their file had), the tree it merged, the asset entries it joined.
   */
  async function recordSyncChanges(changes: SyncManifestChanges): Promise<void> {
    await sessions.run(async (session) => {
      writer.loadedManifest(session);
      for (const id of changes.documents) writer.recordDocument(id);
      for (const [id, file] of changes.removed) writer.recordDocument(id, file);
      if (changes.tree) writer.recordTree();
      for (const id of changes.assets ?? []) writer.recordAsset(id);
      await writer.commit(session);
    });
  }

  // --- attachments -------------------------------------------------------------------------

  /**
   * Seals `content` into an attachment file of its own and lists it among the
   * manifest's assets, which sync publishes. Gives the new attachment's id.
   */
  async function createAttachment(content: Uint8Array, type: string, name: string): Promise<string> {
    return sessions.run(async (session) => {
      writer.loadedManifest(session);
      const id = crypto.randomUUID();
      const file = attachmentFilePath(id);
      const sealed = await sealAttachment({ id, type, name }, content, session.masterKey);
      sessions.ensureCurrent(session);
      await files().mkdir(ASSETS_DIR);
      await writeFile(session, file, sealed);
      // Listed once the file exists: no manifest names a missing attachment.
      writer.loadedManifest(session).assets[id] = { file, type, size: content.length, createdAt: Date.now() };
      writer.recordAsset(id);
      await writer.commit(session);
      await outbox().enqueueManifest();
      return id;
    });
  }

  /** The attachments of this vault that document `id` names; none for a document that cannot be read. */
  async function attachmentsNamedBy(id: string): Promise<Set<string>> {
    const content = await readDocumentContent(id).catch((error: unknown) => {
      logger.warn(`Document ${id} could not be read for the attachments it names`, error);
      return '';
    });
    const assets = context.manifest()?.assets ?? {};
    return new Set([...attachmentIdsNamedIn(content)].filter((attachment) => assets[attachment]));
  }

  /**
   * The attachments among `candidates` that no document of the vault, in the
   * trash or not, names. Reads documents only until every candidate is found
   * named; a document that cannot be read might name any of them, so then
   * none is given.
   */
  async function unnamedAttachments(candidates: Iterable<string>): Promise<string[]> {
    const unnamed = new Set(candidates);
    for (const docId of Object.keys(context.manifest()?.docs ?? {})) {
      if (unnamed.size === 0) break;
      let content: string;
      try {
        content = await readDocumentContent(docId);
      } catch (error) {
        logger.warn(`Attachments kept: document ${docId} could not be read to see whether it names them`, error);
        return [];
      }
      for (const attachment of attachmentIdsNamedIn(content)) unnamed.delete(attachment);
    }
    return [...unnamed];
  }

  async function dropUnreferencedAttachments(candidates: ReadonlySet<string>): Promise<void> {
    await removeAttachments(await unnamedAttachments(candidates));
  }

  /**
   * Removes attachments from the vault: their entries first, so that a crash
   * in between leaves a file nothing lists, never an entry without its file.
   */
  async function removeAttachments(ids: readonly string[]): Promise<void> {
    if (ids.length === 0) return;
    await sessions.run(async (session) => {
      const manifest = writer.loadedManifest(session);
      const removed = ids.filter((id) => manifest.assets[id]);
      for (const id of removed) {
        delete manifest.assets[id];
        writer.recordAsset(id);
      }
      if (removed.length > 0) await writer.commit(session);
      for (const id of ids) {
        await deleteFile(session, attachmentFilePath(id)).catch((error: unknown) => {
          sessions.ensureCurrent(session);
          if (!isFileMissing(error)) logger.warn(`Attachment ${id} left the vault, but its file could not be removed`, error);
        });
      }
      if (removed.length > 0) await outbox().enqueueManifest();
    });
  }

  /** Opens attachment `id` from its file; fails for an id that names no attachment of this vault. */
  async function readAttachment(id: string): Promise<OpenedAttachment> {
    return sessions.run(async (session) => openAttachment(id, await readFile(attachmentFilePath(id)), session.masterKey));
  }

  async function copyDocument(sourceId: string, targetId: string): Promise<void> {
    await writeDocumentContent(targetId, '', await readDocumentContent(sourceId));
  }

  // --- lock support -------------------------------------------------------------------------

  /** Resolves once every queued write, entry creation, journal write and manifest save has finished. */
  async function settle(): Promise<void> {
    for (;;) {
      const pending: Promise<unknown>[] = [...writeQueues.values(), ...entriesInCreation.values(), ...writer.pending()];
      if (pending.length === 0) return;
      await Promise.allSettled(pending);
    }
  }

  /**
   * Zeroes and forgets every key (the document keys and every operation's copy
   * of the master key) and every local-write mark, and ends the session: work
   * begun before this call fails with "Vault is locked" before it touches the
   * vault again, and the manifest must be loaded anew.
   */
  function dropKeys(): void {
    sessions.endAll();
    localWrites.clear();
  }

  /** What the vault store re-exports; loading the manifest and the configuration it wraps itself. */
  const operations = {
    serializeManifest,
    parseManifestBase64,
    writeVaultConfig,
    writeVaultText,
    replaceVaultText,
    saveManifest,
    flushManifest,
    ensureDocumentEntry,
    getDocKey,
    readDocumentContent,
    writeDocumentContent,
    deleteDocument,
    restoreDocument,
    purgeDocument,
    copyDocument,
    createAttachment,
    readAttachment,
    removeAttachments,
    unnamedAttachments,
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
    recordSyncChanges,
  };
}

export type DocumentRepository = ReturnType<typeof createDocumentRepository>;
