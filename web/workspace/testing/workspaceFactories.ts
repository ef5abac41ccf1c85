// Plain projects and items for the workspace's view-model tests: every field
// set to a neutral value, the ones a test is about given by the test.
import type { Project, WorkspaceItem } from '../model/types';

/** A client project named by its id, neither archived nor tagged. */
export function testProject(id: string, extra: Partial<Project> = {}): Project {
  return {
    id,
    name: id,
    affiliation: '',
    projectType: 'client',
    tags: [],
    description: '',
    archived: false,
    createdAt: 1,
    updatedAt: 1,
    ...extra,
  };
}

/** An active personal item of `type` named by its id, without a template, fields or history. */
export function testItem(id: string, type: string, extra: Partial<WorkspaceItem> = {}): WorkspaceItem {
  return {
    id,
    name: id,
    type,
    templateId: '',
    categoryId: '',
    environment: 'production',
    status: 'active',
    tags: [],
    lifecycleEvents: [],
    fields: {},
    workspaceId: 'personal',
    projectId: null,
    createdAt: 1,
    updatedAt: 1,
    ...extra,
  };
}
