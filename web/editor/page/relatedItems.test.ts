import { describe, expect, it } from 'vitest';
import { testItem, testProject } from '../../workspace/testing/workspaceFactories';
import { emptyWorkspaceData } from '../../workspace/model/types';
import { linkedProjectsOf, projectPickerList, relatedItemsOf } from './relatedItems';

describe('the workspace around a document', () => {
  const alpha = testProject('p-alpha', { name: 'Alpha', affiliation: 'Acme', tags: ['billing'] });
  const beta = testProject('p-beta', { name: 'beta', affiliation: '', tags: [] });
  const archived = testProject('p-old', { name: 'Archived', archived: true });

  it('finds the items naming the document, personal ones without a project', () => {
    const data = {
      ...emptyWorkspaceData(),
      projects: [alpha, beta],
      personalItems: [testItem('i-mine', 'account', { relatedDocIds: ['doc-1'] }), testItem('i-other', 'account', { relatedDocIds: ['doc-2'] })],
      projectItems: { [alpha.id]: [testItem('i-alpha', 'server', { relatedDocIds: ['doc-1', 'doc-3'] })], [beta.id]: [] },
    };
    expect(relatedItemsOf('doc-1', data).map((entry) => [entry.item.id, entry.project?.id ?? null])).toEqual([
      ['i-mine', null],
      ['i-alpha', 'p-alpha'],
    ]);
  });

  it('lists the projects linked to the document, skipping links to projects that are gone', () => {
    const link = (id: string, projectId: string, documentId: string) => ({ id, projectId, documentId, relationType: 'spec' as const, createdAt: 1, updatedAt: 1 });
    const data = { ...emptyWorkspaceData(), projects: [alpha], projectDocumentLinks: [link('l1', 'p-alpha', 'doc-1'), link('l2', 'p-gone', 'doc-1'), link('l3', 'p-alpha', 'doc-2')] };
    expect(linkedProjectsOf('doc-1', data).map((entry) => entry.link.id)).toEqual(['l1']);
  });

  it('offers unarchived projects by name, affiliation or tag, linked ones first', () => {
    const all = [beta, archived, alpha];
    expect(projectPickerList(all, new Set(), '').map((project) => project.id)).toEqual(['p-alpha', 'p-beta']);
    expect(projectPickerList(all, new Set(['p-beta']), '').map((project) => project.id)).toEqual(['p-beta', 'p-alpha']);
    expect(projectPickerList(all, new Set(), 'ACME').map((project) => project.id)).toEqual(['p-alpha']);
    expect(projectPickerList(all, new Set(), 'bill').map((project) => project.id)).toEqual(['p-alpha']);
    expect(projectPickerList(all, new Set(), 'archived')).toEqual([]);
  });
});
