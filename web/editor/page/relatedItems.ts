// What the editor page shows of the workspace around a document: the items
// that name it among their related documents, the projects it is linked to,
// and the projects a link can be made to.
import type { Project, ProjectDocumentLink, WorkspaceData, WorkspaceItem } from '../../workspace/model/types';

export interface RelatedItem {
  item: WorkspaceItem;
  /** The item's project, or null for an item of the personal space. */
  project: Project | null;
}

export function relatedItemsOf(documentId: string, data: WorkspaceData): RelatedItem[] {
  const names = (item: WorkspaceItem) => (item.relatedDocIds ?? []).includes(documentId);
  const related: RelatedItem[] = data.personalItems.filter(names).map((item) => ({ item, project: null }));
  for (const project of data.projects) {
    for (const item of data.projectItems[project.id] ?? []) if (names(item)) related.push({ item, project });
  }
  return related;
}

export interface LinkedProject {
  project: Project;
  link: ProjectDocumentLink;
}

export function linkedProjectsOf(documentId: string, data: WorkspaceData): LinkedProject[] {
  const byId = new Map(data.projects.map((project) => [project.id, project]));
  return data.projectDocumentLinks
    .filter((link) => link.documentId === documentId && byId.has(link.projectId))
    .map((link) => ({ project: byId.get(link.projectId)!, link }));
}

const collator = new Intl.Collator('zh-CN');

/**
 * The projects the picker offers: not archived, matching the query in their
 * name, affiliation or a tag (case ignored), the linked ones first, then by name.
 */
export function projectPickerList(projects: readonly Project[], linked: ReadonlySet<string>, query: string): Project[] {
  const needle = query.trim().toLowerCase();
  const matches = (project: Project) =>
    !needle || [project.name, project.affiliation, ...project.tags].some((text) => text.toLowerCase().includes(needle));
  return projects
    .filter((project) => !project.archived && matches(project))
    .sort((a, b) => Number(linked.has(b.id)) - Number(linked.has(a.id)) || collator.compare(a.name, b.name));
}
