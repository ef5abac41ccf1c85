// Keeps "manifest.enc" and its journal on disk. A change of the manifest is
// durable once the journal holding it is written; the whole manifest is
// written later in the background, several changes at once, or at once when
// someone needs the file itself (flush). After a manifest save the journal
// holds only what changed since, or is removed.
import { createLogger } from '../../runtime/logger';
import { cryptoService } from '../crypto/cryptoService';
import type { Manifest } from '../layout/manifest';
import { MANIFEST_FILE, MANIFEST_JOURNAL_FILE } from '../layout/paths';
import { utf8Bytes } from './codec';
import { changesSince, createBaseline, touchAsset, touchDocument, touchTree, type Baseline } from './manifestChanges';
import { journalHoldsChanges, manifestVersionOf, sealJournal, type JournalRecord, JOURNAL_VERSION } from './manifestJournal';
import { createSerialRunner } from './serialRunner';
import type { Session, SessionGuard } from './vaultSession';

/**
 * Quiet time after a change before the manifest is saved in the background.
 * The journal keeps every change durable meanwhile, and stays as small as the
 * set of documents and nodes touched, so a save can wait: in a large vault it
 * costs hundreds of milliseconds of page time, which an autosave that runs
 * into it would wait for.
 */
export const BACKGROUND_SAVE_DELAY_MS = 15_000;
/** A stream of changes never keeps the manifest unsaved longer than this. */
export const BACKGROUND_SAVE_MAX_WAIT_MS = 60_000;
/** Retry after a failed background save, or while saves are held. */
export const BACKGROUND_SAVE_RETRY_MS = 5000;

export const MANIFEST_NOT_LOADED = 'Manifest not loaded';

export interface ManifestWriterContext {
  sessions: SessionGuard;
  manifest: () => Manifest | null;
  writeFile: (session: Session, path: string, bytes: Uint8Array) => Promise<void>;
  deleteFile: (session: Session, path: string) => Promise<void>;
  /** While true no background save starts (a critical operation may be rewriting the vault). */
  holdBackgroundSaves?: () => boolean;
}

/** A manifest version and what changed since it. */
interface Tracked {
  version: string;
  baseline: Baseline;
}

const logger = createLogger('ManifestWriter');

export function createManifestWriter(context: ManifestWriterContext) {
  const { sessions } = context;
  const journalWrites = createSerialRunner();
  const manifestSaves = createSerialRunner();
  // The manifest on disk, and the one being written; both null when no manifest is loaded.
  let stored: Tracked | null = null;
  let writing: Tracked | null = null;
  let loadedEpoch: number | null = null;
  // Raised whenever a manifest is loaded or dropped: a save begun before may not touch what came after.
  let generation = 0;
  let journalOnDisk = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let firstUnsavedAt: number | null = null;

  // --- state ---------------------------------------------------------------------

  function isLoaded(session: Session): boolean {
    return sessions.isCurrent(session) && loadedEpoch === session.epoch && stored !== null;
  }

  /** The manifest that may be written in this session. */
  function loadedManifest(session: Session): Manifest {
    sessions.ensureCurrent(session);
    const manifest = context.manifest();
    if (!manifest || !isLoaded(session)) throw new Error(MANIFEST_NOT_LOADED);
    return manifest;
  }

  /**
   * Starts keeping the loaded manifest: `baseline` describes the stored one
   * (version `version`), before anything the journal added to it.
   */
  function start(session: Session, version: string, baseline: Baseline, journalFound: boolean): void {
    sessions.ensureCurrent(session);
    stop();
    stored = { version, baseline };
    loadedEpoch = session.epoch;
    journalOnDisk = journalFound;
  }

  /** Forgets the loaded manifest; nothing is written for it any more. */
  function stop(): void {
    clearTimeout(timer);
    timer = undefined;
    firstUnsavedAt = null;
    stored = null;
    writing = null;
    loadedEpoch = null;
    generation += 1;
  }

  function tracked(): Tracked[] {
    return [stored, writing].filter((entry): entry is Tracked => entry !== null);
  }

  function recordDocument(id: string, removedFile: string | null = null): void {
    for (const { baseline } of tracked()) touchDocument(baseline, id, removedFile);
  }

  function recordTree(): void {
    for (const { baseline } of tracked()) touchTree(baseline);
  }

  function recordAsset(id: string): void {
    for (const { baseline } of tracked()) touchAsset(baseline, id);
  }

  function unsaved(entry: Tracked | null): boolean {
    return entry !== null && (entry.baseline.touched.size > 0 || entry.baseline.touchedAssets.size > 0 || entry.baseline.treeTouched);
  }

  /** Whether the manifest holds changes that no finished or running save covers. */
  function hasUnsavedChanges(): boolean {
    return writing ? unsaved(writing) : unsaved(stored);
  }

  /**
   * The changes not saved yet, with the version of the stored manifest they
   * apply to; null when there are none. Call with no save under way.
   */
  function unsavedChanges(session: Session): { version: string; changes: ReturnType<typeof changesSince> } | null {
    const manifest = loadedManifest(session);
    if (writing || !stored || !unsaved(stored)) return null;
    return { version: stored.version, changes: changesSince(stored.baseline, manifest) };
  }

  // --- journal ---------------------------------------------------------------------

  async function writeJournalNow(session: Session): Promise<void> {
    const manifest = loadedManifest(session);
    const record: JournalRecord = {
      version: JOURNAL_VERSION,
      base: stored!.version,
      changes: changesSince(stored!.baseline, manifest),
      ...(writing ? { next: { base: writing.version, changes: changesSince(writing.baseline, manifest) } } : {}),
    };
    if (!journalHoldsChanges(record)) {
      if (!journalOnDisk) return;
      await context.deleteFile(session, MANIFEST_JOURNAL_FILE);
      journalOnDisk = false;
      return;
    }
    const sealed = await sealJournal(record, session.masterKey);
    await context.writeFile(session, MANIFEST_JOURNAL_FILE, sealed);
    journalOnDisk = true;
  }

  /**
   * Queued work gets a session of its own, copied from the asker's when it is
   * queued: the asker may be gone (and its key zeroed) by the time it starts.
   */
  function inOwnSession(session: Session, work: (own: Session) => Promise<void>): () => () => Promise<void> {
    return () => {
      const own = sessions.fork(session);
      return () => work(own).finally(() => sessions.close(own));
    };
  }

  /** Resolves once the journal on disk holds every change made so far. */
  function writeJournal(session: Session): Promise<void> {
    loadedManifest(session);
    return journalWrites.request(session.epoch, inOwnSession(session, writeJournalNow));
  }

  /** Makes the changes recorded so far durable, then lets a background save pick them up. */
  async function commit(session: Session): Promise<void> {
    await writeJournal(session);
    scheduleBackgroundSave();
  }

  // --- manifest saves -------------------------------------------------------------------

  async function saveNow(session: Session): Promise<void> {
    const manifest = loadedManifest(session);
    // The text and the baseline are taken together: changes from now on are tracked against this save.
    const plaintext = utf8Bytes(JSON.stringify(manifest));
    const next: Tracked = { version: '', baseline: createBaseline(manifest) };
    const savedGeneration = generation;
    writing = next;
    try {
      const sealed = await cryptoService.encryptBytes(plaintext, session.masterKey);
      next.version = manifestVersionOf(sealed);
      // The journal names the manifest about to be written before it lands.
      await writeJournal(session);
      await context.writeFile(session, MANIFEST_FILE, sealed);
      if (generation === savedGeneration) stored = next;
    } finally {
      plaintext.fill(0);
      if (writing === next) writing = null;
    }
    await writeJournal(session);
  }

  /** Writes the whole manifest now; a request made while a save waits to start joins it. */
  function save(session: Session): Promise<void> {
    loadedManifest(session);
    clearTimeout(timer);
    timer = undefined;
    firstUnsavedAt = null;
    return manifestSaves.request(session.epoch, inOwnSession(session, saveNow));
  }

  /** Resolves once "manifest.enc" holds every change made so far. */
  async function flush(session: Session): Promise<void> {
    if (!isLoaded(session)) return;
    if (hasUnsavedChanges()) {
      await save(session);
      return;
    }
    clearTimeout(timer);
    timer = undefined;
    await Promise.all(manifestSaves.pending());
  }

  // --- background ----------------------------------------------------------------------

  function scheduleBackgroundSave(delay?: number): void {
    if (stored === null) return;
    const now = Date.now();
    firstUnsavedAt ??= now;
    const wait = delay ?? Math.min(BACKGROUND_SAVE_DELAY_MS, Math.max(0, firstUnsavedAt + BACKGROUND_SAVE_MAX_WAIT_MS - now));
    clearTimeout(timer);
    timer = setTimeout(() => void saveInBackground(), wait);
  }

  async function saveInBackground(): Promise<void> {
    timer = undefined;
    if (!hasUnsavedChanges()) return;
    if (context.holdBackgroundSaves?.()) {
      scheduleBackgroundSave(BACKGROUND_SAVE_RETRY_MS);
      return;
    }
    let session: Session;
    try {
      session = sessions.open();
    } catch {
      return;
    }
    try {
      if (isLoaded(session)) await save(session);
    } catch (error) {
      if (!sessions.isCurrent(session)) return;
      // The journal still holds every change; the next try or a flush writes them.
      logger.warn('Background manifest save failed', error);
      scheduleBackgroundSave(BACKGROUND_SAVE_RETRY_MS);
    } finally {
      sessions.close(session);
    }
  }

  return {
    start,
    stop,
    isLoaded,
    loadedManifest,
    recordDocument,
    recordTree,
    recordAsset,
    commit,
    save,
    flush,
    hasUnsavedChanges,
    unsavedChanges,
    pending: () => [...journalWrites.pending(), ...manifestSaves.pending()],
  };
}

export type ManifestWriter = ReturnType<typeof createManifestWriter>;
