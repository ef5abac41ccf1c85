// The workspace as facts, record by record (projects, items, document links,
// custom templates), so that devices merge their changes by id: a record
// changed on one device only takes that change, and only the same record
// changed on two devices without either seeing the other's change is a
// conflict.
//
// Each record's facts carry a version clock (one count per device). A new
// change of a record on a device counts one up on top of the clock of the
// version it changed; a fact whose clock another one covers is superseded
// and dropped. Two facts whose clocks do not cover each other stand side by
// side: the record is in conflict until someone chooses, and meanwhile the
// later one is shown (a removal only when every side removed it). A device
// finds its own changes by comparing its workspace with the one it last
// showed (`diffWorkspace`), joins them with what others published
// (`joinWorkspaceFacts`), and shows what the facts say
// (`materialiseWorkspace`). A workspace file read whole serves for records
// no fact names (records from before facts were kept).
import {
  emptyWorkspaceData,
  WORKSPACE_SCHEMA_VERSION,
  type CustomTemplate,
  type Project,
  type ProjectDocumentLink,
  type WorkspaceData,
  type WorkspaceItem,
} from '../workspace/model/types';
import { compareClocks, mergeClocks, readClock, tickClock, type RevisionClock } from './revisionClock';
import { compareStamps, isStamp, type Stamp } from './stamps';

export type RecordKind = 'project' | 'item' | 'link' | 'template';

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

export interface RecordFact {
  s: Stamp;
  c: RevisionClock;
  /** The record; null once removed. */
  v: Json;
  /** For a removal: the record as it was, so that what still refers to it can bring it back. */
  w?: Json;
}

export interface WorkspaceFacts {
  /** Record key ("item:<id>", …) to the facts that stand for it: one, or more while in conflict. */
  records: Record<string, RecordFact[]>;
}

export interface RecordVersion {
  value: Json;
  stamp: Stamp;
}

/** The same record changed on two or more devices: every version, the one shown first. */
export interface RecordConflict {
  key: string;
  kind: RecordKind;
  id: string;
  versions: RecordVersion[];
}

export function emptyWorkspaceFacts(): WorkspaceFacts {
  return { records: {} };
}

export function recordKey(kind: RecordKind, id: string): string {
  return `${kind}:${id}`;
}

export function parseRecordKey(key: string): { kind: RecordKind; id: string } | null {
  const at = key.indexOf(':');
  const kind = key.slice(0, at);
  if (at <= 0 || !['project', 'item', 'link', 'template'].includes(kind)) return null;
  return { kind: kind as RecordKind, id: key.slice(at + 1) };
}

/** JSON with object keys sorted: equal records give equal text whatever order their fields were written in. */
export function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map(canonicalJson).join(',')}]`;
  if (value && typeof value === 'object') {
    const entries = Object.entries(value as Record<string, unknown>)
      .filter(([, item]) => item !== undefined)
      .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    return `{${entries.map(([key, item]) => `${JSON.stringify(key)}:${canonicalJson(item)}`).join(',')}}`;
  }
  return JSON.stringify(value ?? null);
}

/** Every record of the workspace by key. */
export function recordsOf(data: WorkspaceData): Map<string, Json> {
  const records = new Map<string, Json>();
  const put = (kind: RecordKind, record: { id: string }) => records.set(recordKey(kind, record.id), record as unknown as Json);
  for (const project of data.projects) put('project', project);
  for (const item of data.personalItems) put('item', item);
  for (const items of Object.values(data.projectItems)) for (const item of items) put('item', item);
  for (const link of data.projectDocumentLinks) put('link', link);
  for (const template of data.customTemplates) put('template', template);
  return records;
}

// --- joining -------------------------------------------------------------------------------

/** Whether `a` is superseded by `b`: b's clock covers a's, and they are not the same fact. */
function supersedes(b: RecordFact, a: RecordFact): boolean {
  const order = compareClocks(a.c, b.c);
  if (order === 'before') return true;
  // Equal clocks are one version; the later stamp settles a damaged pair the same way everywhere.
  return order === 'equal' && compareStamps(a.s, b.s) < 0;
}

/** The facts that no other one supersedes, latest first. */
function standing(facts: readonly RecordFact[]): RecordFact[] {
  const unique = facts.filter((fact, i) => facts.findIndex((other) => compareStamps(other.s, fact.s) === 0) === i);
  return unique
    .filter((fact) => !unique.some((other) => other !== fact && supersedes(other, fact)))
    .sort((a, b) => compareStamps(b.s, a.s));
}

export function joinWorkspaceFacts(a: WorkspaceFacts, b: WorkspaceFacts): WorkspaceFacts {
  const records: Record<string, RecordFact[]> = { ...a.records };
  for (const [key, facts] of Object.entries(b.records)) records[key] = standing([...(records[key] ?? []), ...facts]);
  return { records };
}

/** The facts made by `device`, as its record publishes them. */
export function workspaceFactsBy(facts: WorkspaceFacts, device: string): WorkspaceFacts {
  const records: Record<string, RecordFact[]> = {};
  for (const [key, list] of Object.entries(facts.records)) {
    const mine = list.filter((fact) => fact.s[1] === device);
    if (mine.length > 0) records[key] = mine;
  }
  return { records };
}

export function highestWorkspaceTime(facts: WorkspaceFacts): number {
  let highest = 0;
  for (const list of Object.values(facts.records)) for (const fact of list) highest = Math.max(highest, fact.s[0]);
  return highest;
}

/** Facts read from a published record: anything malformed is left out. */
export function readWorkspaceFacts(value: unknown): WorkspaceFacts {
  const records: Record<string, RecordFact[]> = {};
  const stored = value && typeof value === 'object' ? (value as { records?: unknown }).records : undefined;
  if (!stored || typeof stored !== 'object') return { records };
  for (const [key, list] of Object.entries(stored as Record<string, unknown>)) {
    if (!parseRecordKey(key) || !Array.isArray(list)) continue;
    const facts: RecordFact[] = [];
    for (const raw of list as Record<string, unknown>[]) {
      if (!raw || typeof raw !== 'object' || !isStamp(raw.s) || !('v' in raw)) continue;
      facts.push({ s: raw.s, c: readClock(raw.c), v: raw.v as Json, ...('w' in raw ? { w: raw.w as Json } : {}) });
    }
    if (facts.length > 0) records[key] = standing(facts);
  }
  return { records };
}

// --- reading -------------------------------------------------------------------------------

/** The version shown: the latest that is not a removal, or a removal when every side removed it. */
function shownFact(facts: readonly RecordFact[]): RecordFact | undefined {
  return facts.find((fact) => fact.v !== null) ?? facts[0];
}

function byCreation(a: { createdAt: number; id: string }, b: { createdAt: number; id: string }): number {
  return a.createdAt - b.createdAt || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);
}

export interface MaterialisedWorkspace {
  data: WorkspaceData;
  conflicts: RecordConflict[];
}

/** The workspace the facts describe, over the listed workspace for records they do not name. */
export function materialiseWorkspace(facts: WorkspaceFacts, listed: WorkspaceData | null): MaterialisedWorkspace {
  const values = new Map<string, Json>();
  const removed = new Map<string, Json>();
  if (listed) for (const [key, value] of recordsOf(listed)) values.set(key, value);
  const conflicts: RecordConflict[] = [];
  for (const [key, list] of Object.entries(facts.records)) {
    const ordered = standing(list);
    const shown = shownFact(ordered);
    if (!shown) continue;
    if (shown.v === null) {
      values.delete(key);
      if (shown.w !== undefined) removed.set(key, shown.w);
    } else {
      values.set(key, shown.v);
    }
    const parsed = parseRecordKey(key);
    // Versions that hold the same record are one: two devices that made the same change do not conflict.
    const distinct = [shown, ...ordered.filter((fact) => fact !== shown)].filter(
      (fact, i, all) => all.findIndex((other) => canonicalJson(other.v) === canonicalJson(fact.v)) === i,
    );
    if (distinct.length > 1 && parsed) {
      conflicts.push({ key, ...parsed, versions: distinct.map((fact) => ({ value: fact.v, stamp: fact.s })) });
    }
  }

  const data = emptyWorkspaceData();
  data.schemaVersion = WORKSPACE_SCHEMA_VERSION;
  const projects = new Map<string, Project>();
  const items: WorkspaceItem[] = [];
  for (const [key, value] of values) {
    const parsed = parseRecordKey(key);
    if (!parsed || !value || typeof value !== 'object') continue;
    if (parsed.kind === 'project') projects.set(parsed.id, value as unknown as Project);
    else if (parsed.kind === 'item') items.push(value as unknown as WorkspaceItem);
    else if (parsed.kind === 'link') data.projectDocumentLinks.push(value as unknown as ProjectDocumentLink);
    else data.customTemplates.push(value as unknown as CustomTemplate);
  }
  // An item of a project removed elsewhere brings the project back; one whose project nobody knows goes to the personal space.
  for (const item of items) {
    if (item.projectId === null || projects.has(item.projectId)) continue;
    const was = removed.get(recordKey('project', item.projectId));
    if (was && typeof was === 'object') projects.set(item.projectId, was as unknown as Project);
  }
  data.projects = [...projects.values()].sort(byCreation);
  for (const project of data.projects) data.projectItems[project.id] = [];
  for (const item of items.sort(byCreation)) {
    const list = item.projectId === null ? undefined : data.projectItems[item.projectId];
    if (list) list.push(item);
    else data.personalItems.push(item.projectId === null ? item : { ...item, projectId: null, workspaceId: 'personal' });
  }
  data.projectDocumentLinks = data.projectDocumentLinks.filter((link) => projects.has(link.projectId)).sort(byCreation);
  data.customTemplates.sort(byCreation);
  return { data, conflicts: conflicts.sort((a, b) => (a.key < b.key ? -1 : 1)) };
}

// --- finding local changes ----------------------------------------------------------------------

/**
 * The clock a new version of the record builds on: every version that
 * stands. A change made to a record in conflict settles the conflict, as a
 * choice does; the caller keeps the versions it drops.
 */
function standingClock(facts: WorkspaceFacts, key: string): RevisionClock {
  return mergeClocks(...(facts.records[key] ?? []).map((fact) => fact.c));
}

/**
 * The facts of what changed from `shownBefore` (the workspace this device
 * last showed) to `current`, each under `stamp`, by `device`.
 */
export function diffWorkspace(
  facts: WorkspaceFacts,
  shownBefore: WorkspaceData | null,
  current: WorkspaceData,
  device: string,
  stamp: Stamp,
  superseded: SupersededRecords = {},
): WorkspaceFacts {
  const before = shownBefore ? recordsOf(shownBefore) : new Map<string, Json>();
  const now = recordsOf(current);
  const records: Record<string, RecordFact[]> = {};
  for (const [key, value] of now) {
    const old = before.get(key);
    const text = canonicalJson(value);
    if (old !== undefined && canonicalJson(old) === text) continue;
    const stale = superseded[key];
    if (stale !== undefined && stale !== null && canonicalJson(stale) === text) continue;
    records[key] = [{ s: stamp, c: tickClock(standingClock(facts, key), device), v: value }];
  }
  for (const [key, value] of before) {
    if (now.has(key) || superseded[key] === null) continue;
    records[key] = [{ s: stamp, c: tickClock(standingClock(facts, key), device), v: null, w: value }];
  }
  return { records };
}

/**
 * What a workspace held before sync last changed it, where it differs from
 * what sync showed: record key to the record as it was (null where there was
 * none). A stale copy written back over what sync showed matches these and
 * is no change.
 */
export type SupersededRecords = Record<string, Json>;

/**
 * What a stale copy of the workspace would hold, after sync showed
 * `shownNow` over `current` (last shown as `shownBefore`); an earlier entry
 * goes once a write shows that record as sync showed it, or changed otherwise.
 */
export function carrySupersededRecords(
  previous: SupersededRecords,
  current: WorkspaceData,
  shownBefore: WorkspaceData | null,
  shownNow: WorkspaceData,
): SupersededRecords {
  const superseded: SupersededRecords = {};
  const now = recordsOf(current);
  const untouched = shownBefore !== null && canonicalJson([...now]) === canonicalJson([...recordsOf(shownBefore)]);
  for (const [key, before] of Object.entries(previous)) {
    const value = now.get(key);
    const stillStale = before === null ? value === undefined : value !== undefined && canonicalJson(value) === canonicalJson(before);
    if (untouched || stillStale) superseded[key] = before;
  }
  const after = recordsOf(shownNow);
  for (const [key, value] of now) {
    const other = after.get(key);
    if (other === undefined || canonicalJson(other) !== canonicalJson(value)) superseded[key] = value;
  }
  for (const key of after.keys()) if (!now.has(key)) superseded[key] = null;
  return superseded;
}

/** The choice of one version of a record in conflict: a fact that supersedes every version. */
export function resolveRecord(facts: WorkspaceFacts, key: string, value: Json, device: string, stamp: Stamp): WorkspaceFacts {
  return { records: { [key]: [{ s: stamp, c: tickClock(standingClock(facts, key), device), v: value }] } };
}
