// The document tree the user sees: root categories, folders, documents,
// favourites, the recent list, the trash, expansion and sort settings. In a
// vault the tree lives in the sealed manifest and bodies in the document
// repository; without one, in the host store (desktop) or local settings.
import { defineStore } from 'pinia';
import { computed, ref, shallowRef, watch } from 'vue';
import { createLogger } from '../runtime/logger';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { notify } from '../shell/notifications';
import { criticalOperations } from '../vault/critical/criticalOperation';
import { VAULT_LOCKED } from '../vault/repository/documentRepository';
import { lazyModule } from '../runtime/lazyModule';
import { useVaultStore } from '../vault/vaultStore';
import { browserDocumentBodies, hostDocumentBodies, type DocumentBodies } from './documentBodies';
import {
  DIARIES,
  FOLDER_DEPTH_LIMIT,
  fromStoredNodes,
  isDocumentCategory,
  isRootCategory,
  newNodeId,
  NOTES,
  RECENT_LIMIT,
  ROOT_CATEGORIES,
  SNIPPETS,
  toStoredNode,
  TRASH,
  type FileNode,
} from './fileNodes';
import { filesText } from './filesMessages';
import { importDirectories, importSummary } from './folderImport';
import { welcomeDocumentContent } from './sampleDocuments';
import {
  EXPANDED_FOLDERS_KEY,
  FILES_DATA_KEY,
  LEGACY_EXPANDED_FOLDERS_KEY,
  LEGACY_RECENTLY_OPENED_KEY,
  LEGACY_VIEW_CONFIGS_KEY,
  readSetting,
  RECENTLY_OPENED_KEY,
  stringList,
  VIEW_CONFIGS_KEY,
  writeSetting,
} from './filesSettings';
import {
  ancestorsOf,
  copySubtree,
  fitsDepth,
  indexTree,
  isInTrash,
  liveDocuments,
  moveNode as planMove,
  nestTree,
  pushRecent,
  repairDuplicateIds,
  restoreTarget,
  subtreeIds,
  withPaths,
  type MovePosition,
} from './treeLogic';
import {
  ALL_VIEWS,
  normalizeViewConfig,
  normalizeViewConfigs,
  sortSiblings,
  type FileTreeViewConfig,
  type FileTreeViewConfigs,
} from './treeSort';

export const SAVE_PREVENTED_BY_CRITICAL_OPERATION = 'A critical sync operation is active, save prevented.';
export const SAVE_PREVENTED_BY_CONFLICT = '[files] File is locked due to conflict, save prevented.';
export const SAVE_PREVENTED_LOCK_UNKNOWN = '[files] Could not verify file lock status, save prevented.';
export const SAVE_PREVENTED_CONFIG_LOST = 'The vault configuration cannot be read, save prevented.';
export const TREE_NOT_LOADED = 'File tree not loaded';
export const DOCUMENTS_DELETED_EVENT = 'zarel:documents-deleted';
const EXPANSION_SAVE_DELAY_MS = 400;

/** A save that was refused, not failed: nothing was written and the caller should try again later. */
export class SaveRefusedError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'SaveRefusedError';
  }
}

/** The document was deleted for good (or never existed): a write to it can never succeed. */
export class DocumentGoneError extends Error {
  constructor(id: string) {
    super(`Document not found: ${id}`);
    this.name = 'DocumentGoneError';
  }
}

const logger = createLogger('Files');
// The editor's schema and Markdown reader come with it: loaded for an import only.
const markdownImport = lazyModule(() => import('../editor/markdown/markdownImport'));

const ROOT_LABEL_KEYS: Record<string, string> = {
  [NOTES]: 'sidebar.notes',
  [SNIPPETS]: 'sidebar.snippets',
  [DIARIES]: 'sidebar.diaries',
  [TRASH]: 'sidebar.trash',
};

function announceDeleted(ids: string[]): void {
  if (ids.length === 0 || typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent(DOCUMENTS_DELETED_EVENT, { detail: { ids } }));
}

function depthLimitMessage(): string {
  return filesText('fileTree.dialogs.folderDepthLimit', { limit: FOLDER_DEPTH_LIMIT });
}

export const useFilesStore = defineStore('files', () => {
  const vault = useVaultStore();

  const files = shallowRef<FileNode[]>([]);
  const currentFileId = ref<string | null>(null);
  const expandedFolders = shallowRef<ReadonlySet<string>>(new Set());
  const fileTreeViewConfigs = ref<FileTreeViewConfigs>({});
  const renamingNodeId = ref<string | null>(null);
  const recentlyOpenedIds = ref<string[]>([]);

  // Raised by every change of the list, so a load that started earlier can tell it is stale.
  let treeVersion = 0;
  // The sync store's word on whether a document waits for a conflict to be settled.
  let isLockedByConflict: (id: string) => boolean = () => false;
  // Only a tree that was loaded may be persisted: a failed or skipped load never overwrites storage.
  let treeLoaded = false;
  let expansionTimer: ReturnType<typeof setTimeout> | undefined;

  const index = computed(() => indexTree(files.value));
  const nodesById = computed(() => index.value.byId);
  const childrenByParentId = computed(() => index.value.children);
  const fileTree = computed(() => nestTree(files.value));
  const currentFile = computed(() => (currentFileId.value ? (nodesById.value.get(currentFileId.value) ?? null) : null));
  const recentFiles = computed(() => liveDocuments(index.value, recentlyOpenedIds.value));
  const favoriteFiles = computed(() =>
    liveDocuments(
      index.value,
      files.value.filter((node) => node.isFavorite).map((node) => node.id),
    ),
  );
  /** Documents that exist and are out of the trash, for search and workspace links. */
  const liveDocumentIds = computed(
    () => new Set(liveDocuments(index.value, nodesById.value.keys()).map((node) => node.id)),
  );

  // --- modes ---------------------------------------------------------------------

  /**
   * A native host with a vault folder. Its configuration does not decide: a
   * "vault.json" that went missing or unreadable must never turn the vault's
   * documents into plain files.
   */
  function inVaultMode(): boolean {
    return runtimeBridge.runtime.hasNativeHost && !!vault.vaultRoot;
  }

  function vaultOpen(): boolean {
    return inVaultMode() && vault.isUnlocked && !!vault.manifest && !vault.sessionConfigLost;
  }

  /** Where bodies go now. A locked vault has none: nothing falls back to unsealed storage. */
  function bodies(): DocumentBodies {
    if (vaultOpen()) {
      return {
        save: (id, title, content) => vault.writeDocumentContent(id, title, content),
        load: (id) => vault.readDocumentContent(id),
        remove: (id) => vault.purgeDocument(id),
        // Written with the copy's own title: a copied document is not untitled in its sealed record.
        copy: async (sourceId, targetId, title) =>
          vault.writeDocumentContent(targetId, title, await vault.readDocumentContent(sourceId)),
      };
    }
    if (inVaultMode()) throw new Error(VAULT_LOCKED);
    return runtimeBridge.runtime.hasNativeHost ? hostDocumentBodies : browserDocumentBodies;
  }

  /** Changes start only on a loaded tree: a locked vault's empty one must never be written back. */
  function ensureLoaded(): void {
    if (!treeLoaded) throw new Error(inVaultMode() && !vaultOpen() ? VAULT_LOCKED : TREE_NOT_LOADED);
  }

  // --- list changes -----------------------------------------------------------------

  function commit(next: FileNode[]): void {
    files.value = next;
    treeVersion += 1;
  }

  function updateNode(id: string, change: Partial<FileNode>): void {
    commit(files.value.map((node) => (node.id === id ? { ...node, ...change } : node)));
  }

  function newNode(name: string, type: FileNode['type'], parentId: string | undefined, id = newNodeId()): FileNode {
    const now = new Date();
    const node: FileNode = { id, name, type, path: name, createdAt: now, updatedAt: now };
    if (parentId !== undefined) node.parentId = parentId;
    return node;
  }

  function append(node: FileNode): FileNode {
    commit(withPaths([...files.value, node], node.id));
    return nodesById.value.get(node.id)!;
  }

  /** Creates a missing root category, named in the current language. */
  function ensureRoot(id: string): string {
    if (!nodesById.value.has(id)) append(newNode(filesText(ROOT_LABEL_KEYS[id] ?? id), 'folder', undefined, id));
    return id;
  }

  /** A live folder as given; a document category, created when missing; else the notes root. */
  function resolveParent(parentId: string | undefined): string {
    const parent = parentId === undefined ? undefined : nodesById.value.get(parentId);
    if (parent?.type === 'folder' && parent.id !== TRASH && !isInTrash(index.value, parent)) return parent.id;
    if (isDocumentCategory(parentId)) return ensureRoot(parentId!);
    return ensureRoot(NOTES);
  }

  // --- persistence ---------------------------------------------------------------------

  async function persistExpanded(ids: string[] = [...expandedFolders.value]): Promise<void> {
    clearTimeout(expansionTimer);
    expansionTimer = undefined;
    await writeSetting(EXPANDED_FOLDERS_KEY, ids);
  }

  function scheduleExpansionSave(): void {
    clearTimeout(expansionTimer);
    expansionTimer = setTimeout(() => {
      persistExpanded().catch((error: unknown) => logger.warn('Failed to save expanded folders', error));
    }, EXPANSION_SAVE_DELAY_MS);
  }

  /** Writes a delayed expansion save now, so a reload reads what the user last opened. */
  async function flushExpansionSave(): Promise<void> {
    if (expansionTimer === undefined) return;
    await persistExpanded().catch((error: unknown) => logger.warn('Failed to save expanded folders', error));
  }

  async function persistRecent(): Promise<void> {
    await writeSetting(RECENTLY_OPENED_KEY, recentlyOpenedIds.value).catch((error: unknown) =>
      logger.warn('Failed to save the recent list', error),
    );
  }

  /**
   * The tree goes into the sealed manifest while the vault is open. A locked
   * vault's tree is never written anywhere, and "filesData" is only for a
   * host or browser without a vault.
   */
  async function saveToStorage(): Promise<void> {
    ensureLoaded();
    const nodes = files.value.map(toStoredNode);
    if (vaultOpen()) {
      await vault.updateIndex(nodes);
      await persistExpanded();
      return;
    }
    if (inVaultMode()) throw new Error(VAULT_LOCKED);
    await writeSetting(FILES_DATA_KEY, { files: nodes, expandedFolders: [...expandedFolders.value] });
  }

  async function readExpanded(): Promise<string[] | null> {
    const stored = await readSetting(EXPANDED_FOLDERS_KEY, LEGACY_EXPANDED_FOLDERS_KEY);
    return stored === null || stored === undefined ? null : stringList(stored);
  }

  function clearTree(): void {
    commit([]);
    treeLoaded = false;
    currentFileId.value = null;
    expandedFolders.value = new Set();
    renamingNodeId.value = null;
  }

  async function loadFromStorage(): Promise<void> {
    // Every change of the expansion makes a new set: one made while this load reads is kept.
    const expandedAtStart = expandedFolders.value;
    if (treeLoaded) await flushExpansionSave();
    const startedAt = treeVersion;
    try {
      let nodes: unknown;
      let expanded: string[];
      if (inVaultMode()) {
        if (!vaultOpen()) {
          // Unlocked while "vault.json" cannot be read: the tree stays as it is until it can.
          if (!vault.sessionConfigLost) clearTree();
          return;
        }
        const stored = await readExpanded();
        if (startedAt !== treeVersion || !vaultOpen()) return;
        nodes = vault.manifest!.nodes;
        expanded = stored ?? stringList(vault.manifest!.expandedFolders);
      } else {
        const data = (await readSetting(FILES_DATA_KEY)) as { files?: unknown; expandedFolders?: unknown } | null;
        const stored = await readExpanded();
        if (startedAt !== treeVersion || inVaultMode()) return;
        nodes = data?.files;
        expanded = stored ?? stringList(data?.expandedFolders);
      }
      const repaired = repairDuplicateIds(fromStoredNodes(nodes), newNodeId);
      commit(repaired.nodes);
      if (!treeLoaded || expandedFolders.value === expandedAtStart) expandedFolders.value = new Set(expanded);
      treeLoaded = true;
      if (repaired.changed) await saveToStorage();
    } catch (error) {
      console.error('Load files error:', error);
      if (!treeLoaded) clearTree();
    }
  }

  async function loadRecentlyOpened(): Promise<void> {
    try {
      const stored = await readSetting(RECENTLY_OPENED_KEY, LEGACY_RECENTLY_OPENED_KEY);
      recentlyOpenedIds.value = stringList(stored).slice(0, RECENT_LIMIT);
    } catch (error) {
      logger.warn('Failed to load the recent list', error);
    }
  }

  async function loadFileTreeViewConfigs(): Promise<void> {
    try {
      fileTreeViewConfigs.value = normalizeViewConfigs(await readSetting(VIEW_CONFIGS_KEY, LEGACY_VIEW_CONFIGS_KEY));
    } catch (error) {
      console.error('Load file tree view configs error:', error);
      fileTreeViewConfigs.value = {};
    }
  }

  /**
   * Creates the missing root categories, and in a new tree the sample documents. A tree is new
   * when it holds nothing at all, not even the root categories: samples the user deleted stay
   * deleted, however often this runs. The welcome document opens unless the user opened one
   * while the samples were written (their rows show as each one lands).
   */
  async function initSampleData(): Promise<void> {
    ensureLoaded();
    const before = files.value.length;
    for (const id of ROOT_CATEGORIES) ensureRoot(id);
    if (before > 0) {
      if (files.value.length !== before) await saveToStorage();
      return;
    }
    const openAtStart = currentFileId.value;
    // Written with its text: a user who opens the welcome row as it appears types into the text, not over it.
    const welcome = await createFile(filesText('sample.welcome.title'), NOTES, welcomeDocumentContent());
    const work = await createFolder(filesText('sample.work'), NOTES);
    await createFile(filesText('sample.meetingNotes'), work.id);
    await createFile(filesText('sample.reactTips'), SNIPPETS);
    await createFile(filesText('sample.diary'), DIARIES);
    if (currentFileId.value === openAtStart) await setCurrentFile(welcome);
  }

  async function init(): Promise<void> {
    await loadFileTreeViewConfigs();
    await loadFromStorage();
    await loadRecentlyOpened();
    // The desktop app keeps documents in a vault; without one there is nowhere to put samples yet.
    const samplesHaveAHome = inVaultMode() ? vaultOpen() : !runtimeBridge.runtime.hasNativeHost;
    if (treeLoaded && samplesHaveAHome) await initSampleData();
  }

  // The tree of a vault exists in memory only while the vault is unlocked.
  watch(
    () => vault.isUnlocked,
    (unlocked) => {
      if (unlocked) {
        void loadFromStorage();
        void loadRecentlyOpened();
        return;
      }
      // A pending expansion save still belongs to the tree being closed.
      if (expansionTimer !== undefined) {
        persistExpanded().catch((error: unknown) => logger.warn('Failed to save expanded folders', error));
      }
      clearTree();
      recentlyOpenedIds.value = [];
    },
    { flush: 'sync' },
  );

  // --- current document and recent list ------------------------------------------------

  function makeCurrent(id: string | null): void {
    if (currentFileId.value === id) return;
    currentFileId.value = id;
    vault.setCurrentDocId(id);
    if (id && nodesById.value.get(id)?.type === 'file') {
      recentlyOpenedIds.value = pushRecent(recentlyOpenedIds.value, id);
      void persistRecent();
    }
  }

  async function loadContent(id: string): Promise<string> {
    return bodies().load(id);
  }

  async function setCurrentFile(node: Pick<FileNode, 'id'> | null): Promise<void> {
    const stored = node ? nodesById.value.get(node.id) : undefined;
    makeCurrent(stored?.id ?? null);
    if (!stored || stored.type !== 'file' || stored.content !== undefined) return;
    const content = await loadContent(stored.id);
    if (nodesById.value.get(stored.id)?.content === undefined) updateNode(stored.id, { content });
  }

  /**
   * Saves a document body. The node shows the new content only once it is
   * stored; a refused or failed save throws and leaves the node as it was,
   * so the editor keeps its change and tries again.
   */
  function refuseWhileConflicted(id: string): void {
    let locked: boolean;
    try {
      locked = isLockedByConflict(id);
    } catch {
      console.warn(SAVE_PREVENTED_LOCK_UNKNOWN);
      throw new SaveRefusedError(SAVE_PREVENTED_LOCK_UNKNOWN);
    }
    if (!locked) return;
    console.warn(SAVE_PREVENTED_BY_CONFLICT);
    throw new SaveRefusedError(SAVE_PREVENTED_BY_CONFLICT);
  }

  /** Lets the sync store hold back saves of a document in conflict; gives the function that lets go. */
  function useConflictLock(check: (id: string) => boolean): () => void {
    isLockedByConflict = check;
    return () => {
      if (isLockedByConflict === check) isLockedByConflict = () => false;
    };
  }

  async function updateFileContent(id: string, content: string): Promise<void> {
    if (criticalOperations.isActive.value) {
      console.warn(SAVE_PREVENTED_BY_CRITICAL_OPERATION);
      throw new SaveRefusedError(SAVE_PREVENTED_BY_CRITICAL_OPERATION);
    }
    refuseWhileConflicted(id);
    // Kept by the editor, and written once "vault.json" reads again.
    if (vault.sessionConfigLost) {
      console.warn(SAVE_PREVENTED_CONFIG_LOST);
      throw new SaveRefusedError(SAVE_PREVENTED_CONFIG_LOST);
    }
    ensureLoaded();
    const node = nodesById.value.get(id);
    if (node?.type !== 'file') throw new DocumentGoneError(id);
    const updatedAt = new Date();
    if (vaultOpen()) {
      // The node's new time goes into the durable record of the body: one write for both.
      const tree = () => files.value.map((each) => toStoredNode(each.id === id ? { ...each, updatedAt } : each));
      await vault.writeDocumentContent(id, node.name, content, { tree });
      if (nodesById.value.has(id)) updateNode(id, { content, updatedAt });
      return;
    }
    await bodies().save(id, node.name, content);
    if (nodesById.value.has(id)) updateNode(id, { content, updatedAt });
    await saveToStorage();
  }

  // --- creating, renaming, moving, copying ---------------------------------------------------

  /** A new document, listed with its `content` from the start: one opened at once never shows empty. */
  async function createFile(name: string, parentId?: string, content = ''): Promise<FileNode> {
    ensureLoaded();
    const node = append({ ...newNode(name, 'file', resolveParent(parentId)), content });
    await saveToStorage();
    await bodies().save(node.id, node.name, content);
    return node;
  }

  async function createFolder(name: string, parentId?: string, id?: string): Promise<FileNode> {
    ensureLoaded();
    const parent = resolveParent(parentId);
    if (!fitsDepth(index.value, parent, 1)) {
      const message = depthLimitMessage();
      notify.error(message);
      throw new Error(message);
    }
    if (id !== undefined && nodesById.value.has(id)) throw new Error(`Node already exists: ${id}`);
    const node = append(newNode(name, 'folder', parent, id));
    await saveToStorage();
    return node;
  }

  async function renameNode(id: string, name: string): Promise<void> {
    if (!nodesById.value.has(id)) return;
    commit(
      withPaths(
        files.value.map((node) => (node.id === id ? { ...node, name, updatedAt: new Date() } : node)),
        id,
      ),
    );
    await saveToStorage();
  }

  /** Gives whether the node moved. */
  async function moveNode(id: string, targetId: string, position: MovePosition): Promise<boolean> {
    const outcome = planMove(files.value, id, targetId, position);
    if (outcome.status === 'depth-limit') notify.error(depthLimitMessage());
    if (outcome.status !== 'moved') return false;
    commit(outcome.nodes);
    if (position === 'inside') setFolderExpanded(targetId, true);
    await saveToStorage();
    return true;
  }

  /** Gives the copy of the node itself, or null when nothing was copied. */
  async function copyNode(id: string, targetParentId?: string): Promise<FileNode | null> {
    const outcome = copySubtree(files.value, id, targetParentId, newNodeId);
    if (outcome.status === 'depth-limit') notify.error(depthLimitMessage());
    if (outcome.status !== 'copied') return null;
    // Bodies first: a copy appears only with its body in place.
    const store = bodies();
    for (const { sourceId, node } of outcome.copies) {
      if (node.type === 'file') await store.copy(sourceId, node.id, node.name);
    }
    const first = outcome.copies[0]!.node;
    commit(withPaths([...files.value, ...outcome.copies.map((copy) => copy.node)], first.id));
    setFolderExpanded(first.parentId!, true);
    await setCurrentFile(first);
    await saveToStorage();
    return nodesById.value.get(first.id) ?? null;
  }

  // --- Markdown folder import -----------------------------------------------------------------

  /** Asks for a folder, then imports its Markdown files under `parentId`. */
  async function importFolder(parentId: string = NOTES): Promise<void> {
    if (inVaultMode() && !vaultOpen()) {
      notify.error(filesText('fileTree.import.locked'));
      return;
    }
    let chosen;
    try {
      chosen = await runtimeBridge.dialog.showOpenFolderDialog();
    } catch (error) {
      logger.error('Import folder failed:', error);
      notify.error(filesText('fileTree.import.dialogFailed'));
      return;
    }
    const folderPath = chosen.filePaths[0];
    if (chosen.canceled || !folderPath) return;
    await importFolderByPath(folderPath, parentId);
  }

  /**
   * Imports every Markdown file below `folderPath`, keeping its folders. The
   * depth of every file is checked before anything is created; each document
   * appears in the tree once its body is written, and the tree is saved even
   * when a later file fails, so nothing written is left unreachable.
   */
  async function importFolderByPath(folderPath: string, parentId: string = NOTES): Promise<void> {
    let created = 0;
    try {
      ensureLoaded();
      const entries = await runtimeBridge.dialog.importMarkdownFiles(folderPath);
      if (entries.length === 0) {
        notify.info(filesText('fileTree.import.noneFound'));
        return;
      }
      const parent = resolveParent(parentId);
      const placed = entries.map((entry) => ({ entry, folders: importDirectories(entry.relativePath) }));
      if (placed.some(({ folders }) => !fitsDepth(index.value, parent, folders.length))) {
        throw new Error(filesText('fileTree.dialogs.folderImportDepthLimit', { limit: FOLDER_DEPTH_LIMIT }));
      }
      const { createImportStats, importMarkdown } = await markdownImport.load();
      const stats = createImportStats();
      const folderIds = new Map<string, string>();
      const store = bodies();
      let processed = 0;
      for (const { entry, folders } of placed) {
        const content = importMarkdown(entry.content, stats);
        processed += 1;
        if (!entry.relativePath) {
          logger.warn('Skipping an imported file without a relative path');
          stats.errors += 1;
          continue;
        }
        let folderId = parent;
        for (let depth = 1; depth <= folders.length; depth += 1) {
          const key = folders.slice(0, depth).join('/');
          let id = folderIds.get(key);
          if (!id) {
            id = append(newNode(folders[depth - 1]!, 'folder', folderId)).id;
            folderIds.set(key, id);
            created += 1;
          }
          folderId = id;
        }
        const node = newNode(entry.name, 'file', folderId);
        await store.save(node.id, node.name, content);
        append({ ...node, content });
        created += 1;
      }
      setFolderExpanded(parent, true);
      await saveToStorage();
      created = 0;
      notify.info(importSummary(processed, stats));
    } catch (error) {
      logger.error('Import folder failed:', error);
      if (created > 0) await saveToStorage().catch((saveError: unknown) => logger.error('Failed to save the tree:', saveError));
      notify.error(error instanceof Error && error.message ? error.message : filesText('fileTree.import.failed'));
    }
  }

  async function toggleFavorite(id: string): Promise<void> {
    const node = nodesById.value.get(id);
    if (!node) return;
    updateNode(id, { isFavorite: !node.isFavorite });
    await saveToStorage();
  }

  // --- trash -------------------------------------------------------------------------------

  async function moveToTrash(id: string): Promise<void> {
    const node = nodesById.value.get(id);
    if (!node || isRootCategory(id) || isInTrash(index.value, node)) return;
    // The vault file moves first, so the tree never shows a document in the trash whose file is not.
    if (node.type === 'file' && vaultOpen()) {
      try {
        await vault.deleteDocument(id);
      } catch (error) {
        logger.error('Failed to delete document:', error);
        throw error;
      }
    }
    ensureRoot(TRASH);
    commit(
      withPaths(
        files.value.map((current) =>
          current.id === id
            ? { ...current, originalParentId: current.parentId, parentId: TRASH, deletedAt: new Date() }
            : current,
        ),
        id,
      ),
    );
    if (currentFileId.value === id) makeCurrent(null);
    await saveToStorage();
  }

  async function restoreNode(id: string): Promise<void> {
    if (isRootCategory(id)) {
      console.warn('Cannot restore root category folder');
      return;
    }
    const node = nodesById.value.get(id);
    if (!node || !isInTrash(index.value, node)) return;
    if (node.type === 'file' && vaultOpen()) {
      try {
        await vault.restoreDocument(id);
      } catch (error) {
        logger.error('Failed to restore document:', error);
        throw error;
      }
    }
    const parentId = restoreTarget(files.value, id);
    if (isRootCategory(parentId)) ensureRoot(parentId);
    commit(
      withPaths(
        files.value.map((current) => {
          if (current.id !== id) return current;
          const { originalParentId: _originalParentId, deletedAt: _deletedAt, ...rest } = current;
          return { ...rest, parentId };
        }),
        id,
      ),
    );
    await saveToStorage();
  }

  async function removeBody(id: string): Promise<void> {
    const store = bodies();
    try {
      await store.remove(id);
    } catch (error) {
      if (vaultOpen()) logger.error('Failed to purge document:', error);
      throw error;
    }
  }

  /**
   * Deletes the node and everything below it for good, children first, and
   * gives the ids of the documents removed. Nodes whose bodies are already
   * gone leave the tree even when a later one fails.
   */
  async function purgeSubtree(id: string): Promise<string[]> {
    const removed = new Set<string>();
    const documents: string[] = [];
    let failure: unknown;
    for (const nodeId of subtreeIds(index.value, id)) {
      const node = nodesById.value.get(nodeId);
      try {
        if (node?.type === 'file') await removeBody(nodeId);
      } catch (error) {
        failure = error;
        break;
      }
      removed.add(nodeId);
      if (node?.type === 'file') documents.push(nodeId);
    }
    if (removed.size > 0) {
      commit(files.value.filter((node) => !removed.has(node.id)));
      if (currentFileId.value && removed.has(currentFileId.value)) makeCurrent(null);
      await saveToStorage();
    }
    if (failure !== undefined) throw failure;
    return documents;
  }

  async function permanentlyDeleteNode(id: string): Promise<void> {
    if (isRootCategory(id)) {
      console.warn('Cannot delete root category folder');
      return;
    }
    if (!nodesById.value.has(id)) return;
    announceDeleted(await purgeSubtree(id));
  }

  /** Inside the trash (the node or an ancestor put there): for good; elsewhere: into the trash. */
  async function deleteNode(id: string): Promise<void> {
    if (isRootCategory(id)) {
      console.warn('Cannot delete root category folder');
      return;
    }
    const node = nodesById.value.get(id);
    if (!node) return;
    const trashed = [node, ...ancestorsOf(index.value, node)].some((current) => current.parentId === TRASH);
    if (trashed) await permanentlyDeleteNode(id);
    else await moveToTrash(id);
  }

  /** Everything in the trash, documents inside trashed folders included. */
  async function emptyTrash(): Promise<void> {
    const deleted: string[] = [];
    try {
      for (const child of childrenByParentId.value.get(TRASH) ?? []) deleted.push(...(await purgeSubtree(child.id)));
    } finally {
      announceDeleted(deleted);
    }
  }

  // --- expansion ------------------------------------------------------------------------------

  function setFolderExpanded(id: string, expanded: boolean): void {
    if (expandedFolders.value.has(id) === expanded) return;
    const next = new Set(expandedFolders.value);
    if (expanded) next.add(id);
    else next.delete(id);
    expandedFolders.value = next;
    scheduleExpansionSave();
  }

  const expandFolder = (id: string) => setFolderExpanded(id, true);
  const collapseFolder = (id: string) => setFolderExpanded(id, false);
  const toggleFolder = (id: string) => setFolderExpanded(id, !expandedFolders.value.has(id));

  /** The folder and every folder below it; every folder without an id. */
  function foldersUnder(id?: string): string[] {
    const ids = id === undefined ? files.value.map((node) => node.id) : subtreeIds(index.value, id);
    return ids.filter((nodeId) => nodesById.value.get(nodeId)?.type === 'folder');
  }

  async function expandAllFolders(id?: string): Promise<void> {
    expandedFolders.value = new Set([...expandedFolders.value, ...foldersUnder(id)]);
    await saveToStorage();
  }

  async function collapseAllFolders(id?: string): Promise<void> {
    const closing = new Set(foldersUnder(id));
    expandedFolders.value = new Set([...expandedFolders.value].filter((folder) => !closing.has(folder)));
    await saveToStorage();
  }

  function expandCurrentPath(): void {
    const current = currentFile.value;
    expandedFolders.value = new Set(current ? ancestorsOf(index.value, current).map((node) => node.id) : []);
    scheduleExpansionSave();
  }

  // --- sort settings ----------------------------------------------------------------------------

  function getFileTreeViewConfig(id: string = ALL_VIEWS): FileTreeViewConfig {
    return fileTreeViewConfigs.value[id] ?? normalizeViewConfig({});
  }

  async function setFileTreeViewConfig(id: string, change: Partial<FileTreeViewConfig>): Promise<void> {
    fileTreeViewConfigs.value = {
      ...fileTreeViewConfigs.value,
      [id]: normalizeViewConfig({ ...getFileTreeViewConfig(id), ...change }),
    };
    await writeSetting(VIEW_CONFIGS_KEY, fileTreeViewConfigs.value);
  }

  /** A folder's children in the order its sort setting gives. */
  function getSortedChildren(id: string): FileNode[] {
    return sortSiblings(childrenByParentId.value.get(id) ?? [], getFileTreeViewConfig(id));
  }

  // --- lookups ------------------------------------------------------------------------------------

  const getNodeById = (id: string) => nodesById.value.get(id);
  const getChildrenByParentId = (id: string) => childrenByParentId.value.get(id) ?? [];
  const isNodeInTrash = (id: string) => {
    const node = nodesById.value.get(id);
    return !!node && isInTrash(index.value, node);
  };
  const setRenamingNodeId = (id: string | null) => (renamingNodeId.value = id);

  return {
    files,
    currentFile,
    expandedFolders,
    fileTreeViewConfigs,
    renamingNodeId,
    recentlyOpenedIds,
    nodesById,
    childrenByParentId,
    fileTree,
    recentFiles,
    favoriteFiles,
    liveDocumentIds,
    init,
    loadFromStorage,
    refreshFiles: loadFromStorage,
    saveToStorage,
    initSampleData,
    createFile,
    createFolder,
    renameNode,
    moveNode,
    copyNode,
    importFolder,
    importFolderByPath,
    moveToTrash,
    restoreNode,
    deleteNode,
    permanentlyDeleteNode,
    emptyTrash,
    setCurrentFile,
    updateFileContent,
    loadContent,
    toggleFavorite,
    setFolderExpanded,
    expandFolder,
    collapseFolder,
    toggleFolder,
    expandAllFolders,
    collapseAllFolders,
    expandCurrentPath,
    getFileTreeViewConfig,
    setFileTreeViewConfig,
    loadFileTreeViewConfigs,
    getSortedChildren,
    getNodeById,
    getChildrenByParentId,
    isNodeInTrash,
    setRenamingNodeId,
    useConflictLock,
  };
});
