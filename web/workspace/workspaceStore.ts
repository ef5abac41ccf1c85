// The workspace store ("devWorkspace"): the whole workspace in memory while
// the vault is unlocked, written back as the sealed data file and the plain
// project summary after every change.
//
// Writes run one at a time, each sealing the workspace as it is when the write
// starts, so quick changes never overwrite each other. A sealed file that
// exists but cannot be read leaves the store read-only (`loadError`): nothing
// is written over it. Locking the vault clears the workspace from memory.
import { defineStore } from 'pinia';
import { computed, ref, shallowRef, triggerRef, watch } from 'vue';
import { browserStorage } from '../runtime/browserStorage';
import { createLogger } from '../runtime/logger';
import { runtimeBridge } from '../runtime/runtimeBridge';
import { isSaveDialogCanceled } from '../runtime/saveDialog';
import { confirm } from '../shell/confirmation';
import { onBeforeLock } from '../vault/beforeLock';
import { dropKey } from '../vault/crypto/cryptoService';
import type { SealedText } from '../vault/crypto/sealing';
import { VAULT_LOCKED } from '../vault/repository/documentRepository';
import { useVaultStore } from '../vault/vaultStore';
import { newItemDraft } from './model/drafts';
import { isRecord, isSafeKey } from './model/fieldValues';
import {
  LEGACY_LOCAL_USAGE_KEY_PREFIX,
  localUsageKey,
  normalizeLocalUsage,
  recordUse,
} from './model/localUsage';
import {
  DAY_MS,
  newId,
  normalizeCustomTemplate,
  normalizeItem,
  normalizeProject,
  normalizeProjectSummary,
  normalizeWorkspaceData,
  PERSONAL_SCOPE,
  projectScope,
  uniqueTexts,
  type ItemScope,
} from './model/normalize';
import {
  emptyWorkspaceData,
  isReservedItemField,
  ITEM_TYPES,
  RELATION_TYPES,
  type CustomTemplate,
  type FieldValues,
  type ItemDraft,
  type LocalUsage,
  type ModuleFilter,
  type Project,
  type ProjectDocumentLink,
  type ProjectSummary,
  type RelationType,
  type TrashEntry,
  type WorkspaceContext,
  type WorkspaceData,
  type WorkspaceItem,
  type WorkspacePackage,
  type WorkspaceScope,
} from './model/types';
import { historyAfterChange } from './model/secretHistory';
import { upgradeWorkspaceData } from './model/upgrade';
import { validateItem } from './model/validation';
import { buildPackage, checkPackage, PACKAGE_FILE_NAME, serializePackage, summarizePackage } from './model/workspacePackage';
import {
  backupWorkspaceFile,
  openWorkspaceText,
  readProjectSummary,
  readWorkspaceData,
  sealWorkspaceData,
  sealWorkspaceText,
  serializeProjectSummary,
  WORKSPACE_DATA_FILE,
  WORKSPACE_META_FILE,
  type WorkspaceBackupReason,
  type WorkspaceVaultFiles,
} from './storage/workspaceFiles';
import { buildCustomTemplate, type CustomTemplateInput } from './templates/customTemplates';
import { setCustomTemplates } from './templates/templateCatalogue';
import { workspaceText } from './workspaceMessages';

export const DOCUMENTS_DELETED_EVENT = 'zarel:documents-deleted';
export const WORKSPACE_NOT_LOADED = 'Workspace not loaded';
export const PROJECT_NOT_FOUND = 'Project not found';
export const NO_CURRENT_PROJECT = 'No current project';

const logger = createLogger('DevWorkspace');

export interface ProjectOptions {
  affiliation?: string;
  projectType?: string;
  tags?: string[];
  description?: string;
  archived?: boolean;
}

/** Which files a change rewrites: items, links and templates live only in the sealed file. */
interface WriteTargets {
  data: boolean;
  summary: boolean;
  /** Set when the sealed file is replaced whole: a copy of it is kept first. */
  backup?: WorkspaceBackupReason;
}

interface PendingWrite {
  targets: WriteTargets;
  session: number;
  promise: Promise<void>;
}

export type PackageFileOutcome = 'done' | 'cancelled';

/** An item form that was open, unsaved, when the vault locked or the app quit. */
export interface HeldForm {
  draft: ItemDraft;
  /** The item the form edited; absent for a new item. */
  itemId?: string;
}

/** Host setting: the held form, sealed, with the vault it belongs to. */
const HELD_FORM_KEY = 'zarel-workspace-held-form';
interface StoredHeldForm {
  vaultId: string | null;
  sealed: SealedText;
}

export const useWorkspaceStore = defineStore('devWorkspace', () => {
  const vault = useVaultStore();

  const meta = shallowRef<ProjectSummary>({ projects: [], recentProjectIds: [] });
  const workspaceData = shallowRef<WorkspaceData>(emptyWorkspaceData());
  const isLoading = ref(false);
  /** Why the sealed file could not be read; while set, nothing is written. */
  const loadError = ref<string | null>(null);
  const currentWorkspaceScope = ref<WorkspaceScope>('project');
  const currentProjectId = ref<string | null>(null);
  const currentProjectModule = ref<ModuleFilter>('all');
  const localUsage = shallowRef<LocalUsage>({});

  // One unlocked session's workspace: bumped when it is cleared, so work begun
  // before a lock can neither publish what it read nor write after it.
  let session = 0;
  let loaded = false;
  let initRun: Promise<void> | null = null;
  let writeTail: Promise<void> = Promise.resolve();
  // Changes asked to be written, and how many of them the last landed write
  // held: a reload publishes what it read only when both agree from before
  // the read until after it.
  let changeCount = 0;
  let landedChangeCount = 0;
  let queuedWrite: PendingWrite | null = null;
  let listeningForDeletions = false;

  // --- derived state ------------------------------------------------------------

  const projects = computed(() => workspaceData.value.projects);
  const recentProjectIds = computed(() => meta.value.recentProjectIds);
  const customTemplates = computed(() => workspaceData.value.customTemplates);
  const projectSpace = computed(() =>
    workspaceData.value.projects.map((project) => ({ ...project, items: workspaceData.value.projectItems[project.id] ?? [] })),
  );
  const currentWorkspaceId = computed(() => {
    if (currentWorkspaceScope.value === 'personal') return PERSONAL_SCOPE.workspaceId;
    return currentProjectId.value ? projectScope(currentProjectId.value).workspaceId : '';
  });
  const currentWorkspaceContext = computed<WorkspaceContext>(() => ({
    scope: currentWorkspaceScope.value,
    workspaceId: currentWorkspaceId.value,
    projectId: currentWorkspaceScope.value === 'project' ? currentProjectId.value : null,
  }));

  function byModule(items: WorkspaceItem[]): WorkspaceItem[] {
    const module = currentProjectModule.value;
    return module === 'all' ? items : items.filter((item) => item.type === module);
  }

  const currentProjectItems = computed(() =>
    byModule(currentProjectId.value ? (workspaceData.value.projectItems[currentProjectId.value] ?? []) : []),
  );
  const currentItems = computed(() =>
    currentWorkspaceScope.value === 'personal' ? byModule(workspaceData.value.personalItems) : currentProjectItems.value,
  );

  // --- session ------------------------------------------------------------------

  function files(): WorkspaceVaultFiles {
    if (!runtimeBridge.runtime.hasNativeHost) throw new Error('native host unavailable');
    const host = runtimeBridge.vault;
    return {
      exists: (path) => host.exists(path),
      mkdir: (path) => host.mkdir(path),
      readText: (path) => host.readText(path),
      writeVaultText: (path, text, options) => vault.writeVaultText(path, text, options),
    };
  }

  /** A copy of the master key for one read or write; the caller drops it. */
  function masterKeyCopy(): Uint8Array {
    const key = vault.masterKey;
    if (!vault.isUnlocked || !key || key.every((byte) => byte === 0)) throw new Error(VAULT_LOCKED);
    return key.slice();
  }

  function ensureSession(started: number): void {
    if (started !== session || !vault.isUnlocked) throw new Error(VAULT_LOCKED);
  }

  /** Changes are refused before the workspace is loaded and while its file is unreadable. */
  function ensureWritable(): void {
    if (!vault.isUnlocked) throw new Error(VAULT_LOCKED);
    if (loadError.value) throw new Error(workspaceText('devWorkspace.storage.readOnly'));
    if (!loaded) throw new Error(WORKSPACE_NOT_LOADED);
  }

  function clearWorkspace(): void {
    session += 1;
    landedChangeCount = changeCount;
    loaded = false;
    initRun = null;
    queuedWrite = null;
    meta.value = { projects: [], recentProjectIds: [] };
    workspaceData.value = emptyWorkspaceData();
    loadError.value = null;
    currentProjectId.value = null;
    currentProjectModule.value = 'all';
    currentWorkspaceScope.value = 'project';
    localUsage.value = {};
    setCustomTemplates([]);
  }

  // Synchronous, so that no component reads the workspace of a locked vault.
  watch(
    () => vault.isUnlocked,
    (unlocked) => {
      if (!unlocked) clearWorkspace();
    },
    { flush: 'sync' },
  );
  // Writes already asked for land while the key is still there.
  onBeforeLock(() => settle());

  // --- writing --------------------------------------------------------------------

  function summaryOf(data: WorkspaceData, recent: string[]): ProjectSummary {
    const known = new Set(data.projects.map((project) => project.id));
    return { projects: data.projects, recentProjectIds: recent.filter((id) => known.has(id)) };
  }

  async function writeNow(write: PendingWrite): Promise<void> {
    ensureSession(write.session);
    const host = files();
    const holds = changeCount;
    if (write.targets.data) {
      if (write.targets.backup) {
        const copy = await backupWorkspaceFile(host, write.targets.backup, Date.now());
        // The log names no file inside the vault.
        if (copy) logger.info('Previous dev workspace kept among the backups');
        ensureSession(write.session);
      }
      const key = masterKeyCopy();
      let sealed: string;
      try {
        sealed = await sealWorkspaceData(workspaceData.value, key);
      } finally {
        dropKey(key);
      }
      ensureSession(write.session);
      await host.writeVaultText(WORKSPACE_DATA_FILE, sealed);
    }
    if (write.targets.summary) {
      ensureSession(write.session);
      await host.writeVaultText(WORKSPACE_META_FILE, serializeProjectSummary(meta.value));
    }
    if (write.session === session) landedChangeCount = Math.max(landedChangeCount, holds);
  }

  /**
   * Asks for a write of the workspace as it will be when the write starts.
   * A write that is waiting its turn takes in later requests, so a burst of
   * changes costs at most two writes, and every one of them lands.
   */
  function requestWrite(targets: WriteTargets): Promise<void> {
    changeCount += 1;
    if (queuedWrite && queuedWrite.session === session) {
      queuedWrite.targets.data ||= targets.data;
      queuedWrite.targets.summary ||= targets.summary;
      queuedWrite.targets.backup ??= targets.backup;
      return queuedWrite.promise;
    }
    const previous = writeTail;
    const write: PendingWrite = { targets: { ...targets }, session, promise: Promise.resolve() };
    write.promise = (async () => {
      await previous;
      if (queuedWrite === write) queuedWrite = null;
      await writeNow(write);
    })();
    queuedWrite = write;
    writeTail = write.promise.catch((error: unknown) => logger.error('Failed to write the dev workspace', error));
    return write.promise;
  }

  /** Resolves once every write asked for so far has finished. */
  async function settle(): Promise<void> {
    let tail: Promise<void>;
    do {
      tail = writeTail;
      await tail;
    } while (tail !== writeTail);
  }

  /** Publishes changed data and writes it. */
  function commit(data: WorkspaceData, targets: WriteTargets): Promise<void> {
    workspaceData.value = data;
    if (targets.summary) meta.value = summaryOf(data, meta.value.recentProjectIds);
    triggerRef(workspaceData);
    return requestWrite(targets);
  }

  const DATA_ONLY: WriteTargets = { data: true, summary: false };
  const BOTH: WriteTargets = { data: true, summary: true };

  function saveProjectSpace(): Promise<void> {
    ensureWritable();
    return requestWrite(DATA_ONLY);
  }

  // --- loading ----------------------------------------------------------------------

  function publishLoaded(data: WorkspaceData, summary: ProjectSummary): void {
    workspaceData.value = data;
    meta.value = summaryOf(data, summary.recentProjectIds);
    setCustomTemplates(data.customTemplates);
  }

  type StoredWorkspace =
    | { ok: true; summary: ProjectSummary; data: WorkspaceData; migrated: boolean }
    | { ok: false; summary: ProjectSummary; error: unknown };

  /** Both files as they are on disk now, normalised; a sealed file that cannot be read is reported, not thrown. */
  async function readStoredWorkspace(): Promise<StoredWorkspace> {
    const host = files();
    const now = Date.now();
    const summary = normalizeProjectSummary(await readProjectSummary(host), now);
    const key = masterKeyCopy();
    let raw: unknown;
    try {
      raw = await readWorkspaceData(host, key);
    } catch (error) {
      return { ok: false, summary, error };
    } finally {
      dropKey(key);
    }
    const { data: upgraded, migrated } = raw === null ? { data: {}, migrated: false } : upgradeWorkspaceData(raw);
    return { ok: true, summary, data: normalizeWorkspaceData(upgraded, now), migrated };
  }

  /** How often a reload reads again because changes keep arriving while it reads. */
  const RELOAD_ATTEMPTS = 3;

  /**
   * Reads both files again and publishes them. A change that is not on disk
   * when the read starts, or is made while it runs, is newer than what was
   * read: it is in memory and on its way to disk, so that read is thrown away
   * and the files are read again once the change has landed. When changes
   * keep coming (or their writes fail), memory stays as it is.
   */
  async function reloadFromDisk(): Promise<void> {
    if (!vault.isUnlocked) return;
    const started = session;
    isLoading.value = true;
    try {
      for (let attempt = 1; attempt <= RELOAD_ATTEMPTS; attempt++) {
        await settle();
        ensureSession(started);
        const changesBefore = changeCount;
        if (landedChangeCount !== changesBefore) continue;
        const stored = await readStoredWorkspace();
        ensureSession(started);
        if (changeCount !== changesBefore) continue;
        if (!stored.ok) {
          const message = stored.error instanceof Error ? stored.error.message : String(stored.error);
          logger.error('Failed to read the dev workspace; the file is kept and nothing will be written', stored.error);
          loadError.value = workspaceText('devWorkspace.storage.loadFailed', { message });
          loaded = false;
          publishLoaded(emptyWorkspaceData(), stored.summary);
          return;
        }
        loadError.value = null;
        loaded = true;
        publishLoaded(stored.data, stored.summary);
        if (stored.migrated) {
          logger.info('Dev workspace upgraded to the current schema');
          await requestWrite({ ...DATA_ONLY, backup: 'upgrade' });
        }
        return;
      }
    } finally {
      if (started === session) isLoading.value = false;
    }
  }

  function loadLocalUsage(): void {
    const vaultId = vault.vaultConfig?.vaultId;
    localUsage.value = normalizeLocalUsage(
      browserStorage.getJsonWithFallback(localUsageKey(vaultId), localUsageKey(vaultId, LEGACY_LOCAL_USAGE_KEY_PREFIX)),
    );
  }

  function listenForDeletedDocuments(): void {
    if (listeningForDeletions || typeof window === 'undefined') return;
    listeningForDeletions = true;
    window.addEventListener(DOCUMENTS_DELETED_EVENT, (event) => {
      const ids = (event as CustomEvent<{ ids?: unknown }>).detail?.ids;
      if (!Array.isArray(ids) || ids.length === 0 || !loaded) return;
      deleteProjectDocumentLinksForDocument(ids.filter((id): id is string => typeof id === 'string')).catch((error: unknown) =>
        logger.error('Failed to remove the links of deleted documents', error),
      );
    });
  }

  async function runInit(): Promise<void> {
    if (!vault.isUnlocked) throw new Error(VAULT_LOCKED);
    const started = session;
    // The folder "dev-workspace" is made by the first write into it, so a vault
    // whose workspace was never changed holds nothing of it.
    loadLocalUsage();
    await reloadFromDisk();
    ensureSession(started);
    selectDefaultProject();
    listenForDeletedDocuments();
  }

  /** Loads the workspace of the unlocked vault; a call while one runs shares it. */
  function init(): Promise<void> {
    if (!initRun) {
      const run = runInit().finally(() => {
        if (initRun === run) initRun = null;
      });
      initRun = run;
    }
    return initRun;
  }

  // --- projects ------------------------------------------------------------------------

  function findProject(id: string | null | undefined): Project | undefined {
    return id ? workspaceData.value.projects.find((project) => project.id === id) : undefined;
  }

  async function addProject(id: string | undefined, name: string, options: ProjectOptions = {}): Promise<Project> {
    ensureWritable();
    const now = Date.now();
    const project = normalizeProject({ ...options, id: id ?? newId(), name, createdAt: now, updatedAt: now }, now);
    if (!project) throw new Error(workspaceText('devWorkspace.validation.configNameRequired'));
    if (findProject(project.id)) throw new Error(`Project already exists: ${project.id}`);
    const data = workspaceData.value;
    await commit(
      { ...data, projects: [...data.projects, project], projectItems: { ...data.projectItems, [project.id]: [] } },
      BOTH,
    );
    return project;
  }

  async function updateProject(id: string, changes: Partial<Project>): Promise<Project> {
    ensureWritable();
    const current = findProject(id);
    if (!current) throw new Error(PROJECT_NOT_FOUND);
    const now = Date.now();
    const merged = normalizeProject({ ...current, ...changes, id: current.id, createdAt: current.createdAt, updatedAt: now }, now);
    if (!merged) throw new Error(workspaceText('devWorkspace.validation.configNameRequired'));
    const data = workspaceData.value;
    await commit({ ...data, projects: data.projects.map((project) => (project.id === id ? merged : project)) }, BOTH);
    return merged;
  }

  /** Deleting moves the project, with its items and document links, to the trash. */
  async function deleteProject(id: string): Promise<void> {
    ensureWritable();
    const project = findProject(id);
    if (!project) return;
    const data = workspaceData.value;
    const projectItems = { ...data.projectItems };
    delete projectItems[id];
    meta.value = { ...meta.value, recentProjectIds: meta.value.recentProjectIds.filter((recent) => recent !== id) };
    if (currentProjectId.value === id) currentProjectId.value = null;
    const trashed: TrashEntry = {
      id,
      kind: 'project',
      deletedAt: Date.now(),
      project,
      items: data.projectItems[id] ?? [],
      links: data.projectDocumentLinks.filter((link) => link.projectId === id),
    };
    const written = commit(
      withTrashed(
        {
          ...data,
          projects: data.projects.filter((entry) => entry.id !== id),
          projectItems,
          projectDocumentLinks: data.projectDocumentLinks.filter((link) => link.projectId !== id),
        },
        trashed,
      ),
      BOTH,
    );
    selectDefaultProject();
    await written;
  }

  // --- items ---------------------------------------------------------------------------

  function scopeOfContext(): ItemScope {
    if (currentWorkspaceScope.value === 'personal') return PERSONAL_SCOPE;
    if (!currentProjectId.value) throw new Error(NO_CURRENT_PROJECT);
    return projectScope(currentProjectId.value);
  }

  function scopeOfProject(projectId: string): ItemScope {
    if (!findProject(projectId)) throw new Error(PROJECT_NOT_FOUND);
    return projectScope(projectId);
  }

  function itemsOf(scope: ItemScope): WorkspaceItem[] {
    return scope.projectId === null ? workspaceData.value.personalItems : (workspaceData.value.projectItems[scope.projectId] ?? []);
  }

  function withItems(data: WorkspaceData, scope: ItemScope, items: WorkspaceItem[]): WorkspaceData {
    return scope.projectId === null
      ? { ...data, personalItems: items }
      : { ...data, projectItems: { ...data.projectItems, [scope.projectId]: items } };
  }

  function newItem(draft: ItemDraft, scope: ItemScope, now: number): WorkspaceItem {
    const events = Array.isArray(draft.lifecycleEvents) ? draft.lifecycleEvents : [];
    const item = normalizeItem(
      {
        ...draft,
        id: newId(),
        workspaceId: scope.workspaceId,
        projectId: scope.projectId,
        createdAt: now,
        updatedAt: now,
        lifecycleEvents: [...events, { id: newId(), type: 'created', timestamp: now }],
      },
      0,
      scope,
      now,
    );
    if (!item) throw new Error(workspaceText('devWorkspace.validation.configTypeRequired'));
    return item;
  }

  async function addItems(scope: ItemScope, drafts: ItemDraft[]): Promise<WorkspaceItem[]> {
    ensureWritable();
    const now = Date.now();
    // Consecutive times keep the given order when items are sorted by time.
    const added = drafts.map((draft, index) => newItem(draft, scope, now + index));
    await commit(withItems(workspaceData.value, scope, [...itemsOf(scope), ...added]), DATA_ONLY);
    return added;
  }

  /**
   * The item with the changes merged in. A `fields` record in the changes
   * replaces the stored one; a field value given at the top level of the
   * changes overrides the stored value unless `fields` in the changes holds it.
   */
  function mergeItem(item: WorkspaceItem, changes: ItemDraft, now: number): WorkspaceItem {
    const fields: FieldValues = { ...(isRecord(changes.fields) ? (changes.fields as FieldValues) : item.fields) };
    for (const [key, value] of Object.entries(changes)) {
      if (isReservedItemField(key) || !isSafeKey(key)) continue;
      if (!(isRecord(changes.fields) && Object.hasOwn(changes.fields, key))) {
        fields[key] = value as FieldValues[string];
      }
    }
    const scope: ItemScope = { workspaceId: item.workspaceId, projectId: item.projectId };
    const merged = normalizeItem(
      { ...item, ...changes, fields, id: item.id, createdAt: item.createdAt, updatedAt: now, ...scope },
      0,
      scope,
      now,
    );
    if (!merged) return item;
    // The history is the store's: what a change replaces is added, whatever the changes say of it.
    const history = historyAfterChange(item, merged, now, newId);
    if (history.length > 0) merged.secretHistory = history;
    else delete merged.secretHistory;
    return merged;
  }

  async function updateItems(scope: ItemScope, itemId: string, change: (item: WorkspaceItem) => WorkspaceItem): Promise<WorkspaceItem | undefined> {
    ensureWritable();
    const items = itemsOf(scope);
    const index = items.findIndex((item) => item.id === itemId);
    if (index < 0) return undefined;
    const updated = change(items[index]!);
    const next = [...items];
    next[index] = updated;
    await commit(withItems(workspaceData.value, scope, next), DATA_ONLY);
    return updated;
  }

  /** The data with an entry added to the trash, in place of an older entry of the same id. */
  function withTrashed(data: WorkspaceData, entry: TrashEntry): WorkspaceData {
    return { ...data, trash: [...data.trash.filter((other) => other.id !== entry.id), entry] };
  }

  /** Deleting moves the item to the trash. */
  async function removeItem(scope: ItemScope, itemId: string): Promise<boolean> {
    ensureWritable();
    const items = itemsOf(scope);
    const item = items.find((entry) => entry.id === itemId);
    if (!item) return false;
    const data = withItems(
      workspaceData.value,
      scope,
      items.filter((entry) => entry.id !== itemId),
    );
    await commit(withTrashed(data, { id: item.id, kind: 'item', deletedAt: Date.now(), item }), DATA_ONLY);
    return true;
  }

  const addProjectItem = async (projectId: string, item: ItemDraft) => (await addItems(scopeOfProject(projectId), [item]))[0]!;
  const addProjectItems = (projectId: string, items: ItemDraft[]) => addItems(scopeOfProject(projectId), items);
  const updateProjectItem = (projectId: string, itemId: string, changes: ItemDraft) =>
    updateItems(scopeOfProject(projectId), itemId, (item) => mergeItem(item, changes, Date.now()));
  const deleteProjectItem = (projectId: string, itemId: string) => removeItem(scopeOfProject(projectId), itemId);
  const addItemToCurrentContext = async (item: ItemDraft) => (await addItems(scopeOfContext(), [item]))[0]!;
  const updateItemInCurrentContext = (itemId: string, changes: ItemDraft) =>
    updateItems(scopeOfContext(), itemId, (item) => mergeItem(item, changes, Date.now()));
  const deleteItemInCurrentContext = (itemId: string) => removeItem(scopeOfContext(), itemId);

  /** Where an item lives, searched in the personal space and every project. */
  function locateItem(itemId: string): { item: WorkspaceItem; scope: ItemScope } | undefined {
    const personal = workspaceData.value.personalItems.find((item) => item.id === itemId);
    if (personal) return { item: personal, scope: PERSONAL_SCOPE };
    for (const [projectId, items] of Object.entries(workspaceData.value.projectItems)) {
      const item = items.find((candidate) => candidate.id === itemId);
      if (item) return { item, scope: projectScope(projectId) };
    }
    return undefined;
  }

  function getItemById(itemId: string): WorkspaceItem | undefined {
    return locateItem(itemId)?.item;
  }

  async function moveItemToProject(itemId: string, projectId: string): Promise<boolean> {
    ensureWritable();
    const found = locateItem(itemId);
    if (!found || !findProject(projectId)) return false;
    const target = projectScope(projectId);
    const moved: WorkspaceItem = { ...found.item, ...target, updatedAt: Date.now() };
    let data = withItems(
      workspaceData.value,
      found.scope,
      itemsOf(found.scope).filter((item) => item.id !== itemId),
    );
    data = withItems(data, target, [...(data.projectItems[projectId] ?? []), moved]);
    await commit(data, DATA_ONLY);
    return true;
  }

  function markItemRotated(itemId: string, note?: string): Promise<WorkspaceItem | undefined> {
    return updateItems(scopeOfContext(), itemId, (item) => {
      const now = Date.now();
      const interval = item.rotationIntervalDays ?? 0;
      const rotated: WorkspaceItem = {
        ...item,
        lastRotatedAt: now,
        status: item.expiresAt !== undefined && item.expiresAt <= now ? 'expired' : 'active',
        lifecycleEvents: [...item.lifecycleEvents, { id: newId(), type: 'rotated', timestamp: now, ...(note ? { note } : {}) }],
        updatedAt: now,
      };
      if (interval > 0) rotated.nextRotationAt = now + interval * DAY_MS;
      else delete rotated.nextRotationAt;
      return rotated;
    });
  }

  function touchItem(itemId: string): WorkspaceItem | undefined {
    const item = getItemById(itemId);
    if (!item) return undefined;
    localUsage.value = recordUse(localUsage.value, itemId, Date.now());
    browserStorage.setJson(localUsageKey(vault.vaultConfig?.vaultId), localUsage.value);
    return item;
  }

  function getItemLastUsedAt(itemId: string): number | undefined {
    return localUsage.value[itemId]?.lastUsedAt;
  }

  const getCurrentItems = () => currentItems.value;
  const getCurrentWorkspaceContext = () => currentWorkspaceContext.value;

  // --- current space ------------------------------------------------------------------------

  function selectDefaultProject(): void {
    const { projects: list } = workspaceData.value;
    if (list.length === 0) {
      currentProjectId.value = null;
      return;
    }
    if (findProject(currentProjectId.value)) return;
    const recent = meta.value.recentProjectIds.find((id) => findProject(id));
    currentProjectId.value = recent ?? list.find((project) => !project.archived)?.id ?? list[0]!.id;
  }

  function setWorkspaceScope(scope: WorkspaceScope): void {
    currentWorkspaceScope.value = scope;
    currentProjectModule.value = 'all';
    if (scope === 'project' && !findProject(currentProjectId.value)) selectDefaultProject();
  }

  async function setCurrentProject(id: string): Promise<void> {
    if (!findProject(id)) throw new Error(PROJECT_NOT_FOUND);
    currentProjectId.value = id;
    currentProjectModule.value = 'all';
    currentWorkspaceScope.value = 'project';
    const recent = [id, ...meta.value.recentProjectIds.filter((other) => other !== id && findProject(other))];
    meta.value = { ...meta.value, recentProjectIds: recent };
    if (loaded && !loadError.value) await requestWrite({ data: false, summary: true });
  }

  function setCurrentProjectModule(module: string): void {
    currentProjectModule.value = (ITEM_TYPES as readonly string[]).includes(module) ? (module as ModuleFilter) : 'all';
  }

  // --- document links -----------------------------------------------------------------------

  async function addProjectDocumentLink(input: { projectId: string; documentId: string; relationType?: string }): Promise<ProjectDocumentLink> {
    ensureWritable();
    const existing = workspaceData.value.projectDocumentLinks.find(
      (link) => link.projectId === input.projectId && link.documentId === input.documentId,
    );
    if (existing) return existing;
    if (!findProject(input.projectId)) throw new Error(PROJECT_NOT_FOUND);
    const now = Date.now();
    const link: ProjectDocumentLink = {
      id: newId(),
      projectId: input.projectId,
      documentId: input.documentId,
      relationType: (RELATION_TYPES as readonly string[]).includes(input.relationType ?? '') ? (input.relationType as RelationType) : 'note',
      createdAt: now,
      updatedAt: now,
    };
    const data = workspaceData.value;
    await commit({ ...data, projectDocumentLinks: [...data.projectDocumentLinks, link] }, DATA_ONLY);
    return link;
  }

  async function changeLinks(change: (links: ProjectDocumentLink[]) => ProjectDocumentLink[]): Promise<void> {
    ensureWritable();
    const data = workspaceData.value;
    await commit({ ...data, projectDocumentLinks: change(data.projectDocumentLinks) }, DATA_ONLY);
  }

  const deleteProjectDocumentLink = (linkId: string) => changeLinks((links) => links.filter((link) => link.id !== linkId));

  function deleteProjectDocumentLinksForDocument(documentIds: string | string[]): Promise<void> {
    const ids = new Set(Array.isArray(documentIds) ? documentIds : [documentIds]);
    return changeLinks((links) => links.filter((link) => !ids.has(link.documentId)));
  }

  function updateProjectDocumentLinkType(linkId: string, relationType: string): Promise<void> {
    const type = (RELATION_TYPES as readonly string[]).includes(relationType) ? (relationType as RelationType) : 'note';
    return changeLinks((links) =>
      links.map((link) => (link.id === linkId ? { ...link, relationType: type, updatedAt: Date.now() } : link)),
    );
  }

  const getProjectDocumentLinks = (projectId: string) =>
    workspaceData.value.projectDocumentLinks.filter((link) => link.projectId === projectId);
  const getDocumentProjectLinks = (documentId: string) =>
    workspaceData.value.projectDocumentLinks.filter((link) => link.documentId === documentId);

  // --- custom templates ---------------------------------------------------------------------

  async function commitTemplates(templates: CustomTemplate[]): Promise<void> {
    setCustomTemplates(templates);
    await commit({ ...workspaceData.value, customTemplates: templates }, DATA_ONLY);
  }

  async function addCustomTemplate(input: CustomTemplateInput): Promise<CustomTemplate> {
    ensureWritable();
    const now = Date.now();
    const template: CustomTemplate = {
      ...buildCustomTemplate(input),
      id: `custom-${newId()}`,
      source: 'custom',
      createdAt: now,
      updatedAt: now,
    };
    await commitTemplates([...workspaceData.value.customTemplates, template]);
    return template;
  }

  async function updateCustomTemplate(id: string, input: CustomTemplateInput): Promise<CustomTemplate> {
    ensureWritable();
    const current = workspaceData.value.customTemplates.find((template) => template.id === id);
    if (!current) throw new Error(`Template not found: ${id}`);
    const updated = normalizeCustomTemplate(
      { ...current, ...buildCustomTemplate(input), id: current.id, createdAt: current.createdAt, updatedAt: Date.now() },
      Date.now(),
    )!;
    await commitTemplates(workspaceData.value.customTemplates.map((template) => (template.id === id ? updated : template)));
    return updated;
  }

  function allItems(): WorkspaceItem[] {
    return [workspaceData.value.personalItems, ...Object.values(workspaceData.value.projectItems)].flat();
  }

  /** Refuses while any item uses the template; tells whether anything was removed. */
  async function deleteCustomTemplate(id: string): Promise<boolean> {
    ensureWritable();
    if (allItems().some((item) => item.templateId === id)) throw new Error(workspaceText('devWorkspace.customTemplate.inUse'));
    const remaining = workspaceData.value.customTemplates.filter((template) => template.id !== id);
    if (remaining.length === workspaceData.value.customTemplates.length) return false;
    await commitTemplates(remaining);
    return true;
  }

  // --- trash and secret history ------------------------------------------------------------

  const trash = computed(() => workspaceData.value.trash);

  /**
   * Puts a deleted item or project back: an item into its project while that
   * project exists, else into the personal space; a project with its items
   * and links. Tells where the item went, or false when nothing was in the
   * trash under the id.
   */
  async function restoreFromTrash(id: string): Promise<'project' | 'personal' | false> {
    ensureWritable();
    const data = workspaceData.value;
    const entry = data.trash.find((candidate) => candidate.id === id);
    if (!entry) return false;
    const rest = { ...data, trash: data.trash.filter((candidate) => candidate.id !== id) };
    if (entry.kind === 'project') {
      await commit(
        {
          ...rest,
          projects: [...rest.projects, entry.project],
          projectItems: { ...rest.projectItems, [entry.project.id]: entry.items },
          projectDocumentLinks: [...rest.projectDocumentLinks, ...entry.links],
        },
        BOTH,
      );
      return 'project';
    }
    const scope = entry.item.projectId && findProject(entry.item.projectId) ? projectScope(entry.item.projectId) : PERSONAL_SCOPE;
    const item: WorkspaceItem = { ...entry.item, ...scope, updatedAt: Date.now() };
    const items = scope.projectId === null ? rest.personalItems : (rest.projectItems[scope.projectId] ?? []);
    await commit(withItems(rest, scope, [...items, item]), DATA_ONLY);
    return scope.projectId === null ? 'personal' : 'project';
  }

  /** Deletes for good: one entry of the trash, or every entry. */
  async function purgeFromTrash(id?: string): Promise<void> {
    ensureWritable();
    const data = workspaceData.value;
    await commit({ ...data, trash: id === undefined ? [] : data.trash.filter((entry) => entry.id !== id) }, DATA_ONLY);
  }

  /** Stars an item, or takes its star away. */
  async function toggleFavorite(itemId: string): Promise<WorkspaceItem | undefined> {
    const found = locateItem(itemId);
    if (!found) return undefined;
    return updateItems(found.scope, itemId, ({ favorite, ...item }) => (favorite ? item : { ...item, favorite: true }));
  }

  /** Gives a secret back an earlier value of its history; the value it holds now joins the history. */
  async function restoreSecret(itemId: string, entryId: string): Promise<WorkspaceItem | undefined> {
    const found = locateItem(itemId);
    const entry = found?.item.secretHistory?.find((candidate) => candidate.id === entryId);
    if (!found || !entry) return undefined;
    return updateItems(found.scope, itemId, (item) => {
      const fields: FieldValues = { ...item.fields };
      if (entry.key.startsWith('metadata.')) {
        const metadata = isRecord(fields.metadata) ? { ...(fields.metadata as FieldValues) } : {};
        metadata[entry.key.slice('metadata.'.length)] = entry.value;
        fields.metadata = metadata;
      } else {
        fields[entry.key] = entry.value;
      }
      return mergeItem(item, { fields }, Date.now());
    });
  }

  // --- a form left open at lock or quit -------------------------------------------------------

  /**
   * Keeps an unsaved form across a lock and a quit (locked or not): sealed
   * under the workspace sub-key while the key is still there, in the host's
   * store, so that neither memory nor disk holds a secret of it in clear.
   */
  async function holdUnsavedForm(form: HeldForm): Promise<void> {
    const key = masterKeyCopy();
    let held: StoredHeldForm;
    try {
      held = { vaultId: vault.vaultConfig?.vaultId ?? null, sealed: await sealWorkspaceText(JSON.stringify(form), key) };
    } finally {
      dropKey(key);
    }
    await runtimeBridge.storage.setValue(HELD_FORM_KEY, held);
  }

  /** The form held at the last lock or quit of this vault, once; null when there is none (another vault's stays for it). */
  async function takeHeldForm(): Promise<HeldForm | null> {
    const key = masterKeyCopy();
    try {
      const held = await runtimeBridge.storage.getValue<StoredHeldForm>(HELD_FORM_KEY);
      if (!isRecord(held) || !isRecord(held.sealed) || held.vaultId !== (vault.vaultConfig?.vaultId ?? null)) return null;
      await runtimeBridge.storage.setValue(HELD_FORM_KEY, null);
      return JSON.parse(await openWorkspaceText(held.sealed, key)) as HeldForm;
    } catch (error) {
      logger.error('The form held across the lock could not be opened', error);
      return null;
    } finally {
      dropKey(key);
    }
  }

  // --- package ------------------------------------------------------------------------------

  /** The whole workspace as a package record; every secret in it is in clear. */
  function getPackage(): WorkspacePackage {
    if (loadError.value) throw new Error(workspaceText('devWorkspace.storage.readOnly'));
    return buildPackage(meta.value, workspaceData.value, Date.now());
  }

  /** Replaces the whole workspace, keeping a copy of the sealed file first; an invalid package fails before anything changes. */
  async function importPackage(pkg: unknown): Promise<void> {
    ensureWritable();
    const now = Date.now();
    const checked = checkPackage(pkg, now);
    const data = normalizeWorkspaceData(upgradeWorkspaceData(checked.workspaceData).data, now);
    const recent = uniqueTexts(checked.meta.recentProjectIds);
    meta.value = summaryOf(data, recent);
    currentProjectId.value = null;
    currentProjectModule.value = 'all';
    currentWorkspaceScope.value = 'project';
    setCustomTemplates(data.customTemplates);
    const written = commit(data, { ...BOTH, backup: 'import' });
    selectDefaultProject();
    await written;
  }

  function countItems(): number {
    return allItems().length;
  }

  /**
   * Saves the package through the host's save dialog after the user has
   * confirmed a warning that every secret goes into the file in clear.
   */
  async function exportPackageToFile(): Promise<PackageFileOutcome> {
    const pkg = getPackage();
    const confirmed = await confirm({
      title: workspaceText('devWorkspace.exportWorkspacePackageTitle'),
      message: workspaceText('devWorkspace.exportWorkspacePackageMessage', { itemCount: countItems() }),
      confirmLabel: workspaceText('devWorkspace.exportWorkspacePackageConfirm'),
      tone: 'danger',
    });
    if (!confirmed) return 'cancelled';
    try {
      await runtimeBridge.dialog.exportSecretFile(serializePackage(pkg), PACKAGE_FILE_NAME);
    } catch (error) {
      if (isSaveDialogCanceled(error)) return 'cancelled';
      throw error;
    }
    return 'done';
  }

  /** Reads a package chosen in the host's open dialog and, once the user confirms, replaces the workspace with it. */
  async function importPackageFromFile(): Promise<PackageFileOutcome> {
    ensureWritable();
    // A closed open dialog gives no text.
    const text = await runtimeBridge.dialog.importJsonFile();
    if (text === null) return 'cancelled';
    const pkg: unknown = JSON.parse(text);
    checkPackage(pkg, Date.now());
    const confirmed = await confirm({
      message: workspaceText('devWorkspace.importWorkspacePackageMessage', { ...summarizePackage(pkg) }),
      tone: 'danger',
    });
    if (!confirmed) return 'cancelled';
    await importPackage(pkg);
    return 'done';
  }

  return {
    // state
    meta,
    workspaceData,
    isLoading,
    loadError,
    currentWorkspaceScope,
    currentProjectId,
    currentProjectModule,
    localUsage,
    // derived
    projects,
    recentProjectIds,
    projectSpace,
    currentWorkspaceId,
    currentWorkspaceContext,
    currentProjectItems,
    currentItems,
    customTemplates,
    // loading and writing
    init,
    reloadFromDisk,
    saveProjectSpace,
    settle,
    // projects
    addProject,
    updateProject,
    deleteProject,
    // items
    addProjectItem,
    addProjectItems,
    updateProjectItem,
    deleteProjectItem,
    addItemToCurrentContext,
    updateItemInCurrentContext,
    deleteItemInCurrentContext,
    moveItemToProject,
    markItemRotated,
    touchItem,
    getItemLastUsedAt,
    getItemById,
    getCurrentItems,
    getCurrentWorkspaceContext,
    validateItem,
    newItemDraft,
    // current space
    setWorkspaceScope,
    setCurrentProject,
    setCurrentProjectModule,
    selectDefaultProject,
    // document links
    addProjectDocumentLink,
    deleteProjectDocumentLink,
    deleteProjectDocumentLinksForDocument,
    updateProjectDocumentLinkType,
    getProjectDocumentLinks,
    getDocumentProjectLinks,
    // custom templates
    addCustomTemplate,
    updateCustomTemplate,
    deleteCustomTemplate,
    // package
    getPackage,
    exportPackage: getPackage,
    getSnapshot: getPackage,
    exportSnapshot: getPackage,
    importPackage,
    importSnapshot: importPackage,
    exportPackageToFile,
    importPackageFromFile,
    // trash and secret history
    trash,
    restoreFromTrash,
    purgeFromTrash,
    restoreSecret,
    toggleFavorite,
    // a form left open at lock
    holdUnsavedForm,
    takeHeldForm,
  };
});
