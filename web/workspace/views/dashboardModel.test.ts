import { describe, expect, it } from 'vitest';
import { emptyWorkspaceData, type WorkspaceData } from '../model/types';
import { testItem as item, testProject as project } from '../testing/workspaceFactories';
import {
  attentionList,
  documentCategoryLabel,
  moduleDistribution,
  projectTypeDistribution,
  recentItems,
  recentProjects,
  syncSummary,
} from './dashboardModel';
import { workspaceSyncState, type SyncProfile } from './syncBadge';

function workspace(change: Partial<WorkspaceData>): WorkspaceData {
  return { ...emptyWorkspaceData(), ...change };
}

const link = (projectId: string, documentId: string) => ({
  id: `${projectId}-${documentId}`,
  projectId,
  documentId,
  relationType: 'note' as const,
  createdAt: 1,
  updatedAt: 1,
});

const SYNCED = { status: 'synced' } as const;

describe('dashboard lists', () => {
  const data = workspace({
    projects: [project('a'), project('b', { archived: true }), project('c'), ...['d', 'e', 'f', 'g', 'h'].map((id) => project(id))],
    projectItems: { a: [item('a1', 'database', { lastAccessedAt: 50 })], c: [item('c1', 'server')] },
    personalItems: [item('p1', 'account', { updatedAt: 70 })],
    projectDocumentLinks: [link('a', 'doc1'), link('a', 'doc2')],
  });

  it('shows live recent projects with their counts, else the first six live projects', () => {
    expect(recentProjects(data, ['b', 'c', 'gone', 'a']).map((card) => [card.project.id, card.itemCount, card.linkCount])).toEqual([
      ['c', 1, 0],
      ['a', 1, 2],
    ]);
    expect(recentProjects(data, ['b']).map((card) => card.project.id)).toEqual(['a', 'c', 'd', 'e', 'f', 'g']);
  });

  it('lists every item, personal ones with no project, by last use', () => {
    const used: Record<string, number> = { c1: 90 };
    const list = recentItems(data, (entry) => used[entry.id] ?? entry.lastAccessedAt ?? entry.updatedAt);
    expect(list.map((entry) => [entry.item.id, entry.project?.id ?? null])).toEqual([
      ['c1', 'c'],
      ['p1', null],
      ['a1', 'a'],
    ]);
  });

  it.each([
    ['snippets', 'doc1', 'snippets'],
    ['diaries', 'doc9', 'diaries'],
    ['notes', 'doc1', 'projectLinked'],
    ['notes', 'doc9', 'document'],
  ] as const)('labels a %s document %s as %s', (category, id, label) => {
    expect(documentCategoryLabel(category, id, data.projectDocumentLinks)).toBe(label);
  });

  it('counts types and modules that have any', () => {
    expect(projectTypeDistribution([project('x', { projectType: 'learning' }), project('y'), project('z')])).toEqual([
      { key: 'learning', count: 1 },
      { key: 'client', count: 2 },
    ]);
    expect(moduleDistribution([item('1', 'server'), item('2', 'website'), item('3', 'server')])).toEqual([
      { key: 'website', count: 1 },
      { key: 'server', count: 2 },
    ]);
  });
});

describe('attention list', () => {
  it('asks for a project first and reports sync off', () => {
    const entries = attentionList({ data: workspace({}), currentProjectId: null, existingDocIds: new Set(), sync: { status: 'disabled' } });
    expect(entries.map((entry) => entry.kind)).toEqual(['noProject', 'syncDisabled']);
  });

  it('points at an empty project without documents, in order', () => {
    const data = workspace({ projects: [project('a')], projectItems: { a: [] } });
    const entries = attentionList({ data, currentProjectId: 'a', existingDocIds: new Set(), sync: SYNCED });
    expect(entries.map((entry) => [entry.kind, entry.tone])).toEqual([
      ['emptyProject', 'info'],
      ['noProjectDocs', 'info'],
    ]);
  });

  it('counts items of any space that link a purged document, while a trashed one still exists', () => {
    const data = workspace({
      projects: [project('a'), project('b')],
      projectItems: {
        a: [item('a1', 'server', { relatedDocIds: ['purged'] }), item('a2', 'server', { relatedDocIds: ['trashed'] })],
        b: [item('b1', 'server', { relatedDocIds: ['live', 'purged'] })],
      },
      personalItems: [item('p1', 'account', { relatedDocIds: ['purged'] })],
      projectDocumentLinks: [link('a', 'live')],
    });
    const entries = attentionList({
      data,
      currentProjectId: 'a',
      existingDocIds: new Set(['live', 'trashed']),
      sync: { status: 'error', hint: 'Access denied' },
    });
    expect(entries).toEqual([
      { kind: 'missingRelatedDocs', tone: 'danger', count: 3 },
      { kind: 'syncFailed', tone: 'danger', hint: 'Access denied' },
    ]);
  });
});

describe('workspace sync state', () => {
  const profile: SyncProfile = {
    enabled: true,
    syncEnabled: true,
    endpoint: 'http://127.0.0.1:9000',
    region: 'us-east-1',
    accessKeyId: 'AKID',
    secretAccessKey: 'secret',
    bucket: 'vaults',
  };
  const state = (files: { state: 'idle' | 'pending' | 'syncing' | 'error'; lastError?: string }[], change: Partial<SyncProfile> = {}, host = true) =>
    workspaceSyncState({ hasNativeHost: host, hasVaultConfig: true, profile: { ...profile, ...change }, files });

  it.each([
    ['sync off', { syncEnabled: false }],
    ['storage off', { enabled: false }],
    ['no bucket', { bucket: ' ' }],
    ['no secret', { secretAccessKey: '' }],
  ])('is disabled with %s', (_case, change) => {
    expect(state([{ state: 'error' }], change).status).toBe('disabled');
  });

  it('is disabled outside the desktop host', () => {
    expect(state([], {}, false).status).toBe('disabled');
  });

  it.each([
    [[{ state: 'pending' }, { state: 'error', lastError: 'Timed out' }], { status: 'error', hint: 'Timed out' }],
    [[{ state: 'pending' }, { state: 'syncing' }], { status: 'syncing' }],
    [[{ state: 'idle' }, { state: 'pending' }], { status: 'pending' }],
    [[{ state: 'idle' }, { state: 'idle' }], { status: 'synced' }],
  ] as const)('reads %j as %j', (files, expected) => {
    expect(state([...files])).toEqual(expected);
  });

  it('sums up conflicts on the dashboard only when nothing else is wrong', () => {
    expect(syncSummary({ status: 'synced' }, 2)).toEqual({ kind: 'conflicts', count: 2 });
    expect(syncSummary({ status: 'error' }, 2)).toEqual({ kind: 'error' });
    expect(syncSummary({ status: 'pending' }, 0)).toEqual({ kind: 'syncing' });
    expect(syncSummary({ status: 'synced' }, 0)).toEqual({ kind: 'synced' });
  });
});
