// The project lists of the switcher panel and the projects page: what a
// search matches and the order they are shown in.
import type { Project } from '../model/types';

const collator = new Intl.Collator('zh-CN');

/** By name in Chinese collation. */
export function compareProjectNames(a: Project, b: Project): number {
  return collator.compare(a.name, b.name);
}

function matches(texts: readonly string[], query: string): boolean {
  const needle = query.trim().toLocaleLowerCase();
  return !needle || texts.some((text) => text.toLocaleLowerCase().includes(needle));
}

/** The switcher searches name, affiliation and tags. */
export function switcherMatches(project: Project, query: string): boolean {
  return matches([project.name, project.affiliation, ...project.tags], query);
}

/** The projects page also searches the description. */
export function projectsPageMatches(project: Project, query: string): boolean {
  return matches([project.name, project.affiliation, project.description, ...project.tags], query);
}

/** The switcher's list: the current project first, archived ones last, otherwise by name. */
export function switcherList(projects: readonly Project[], currentId: string | null, query: string): Project[] {
  const rank = (project: Project) => (project.id === currentId ? 0 : project.archived ? 2 : 1);
  return projects.filter((project) => switcherMatches(project, query)).sort((a, b) => rank(a) - rank(b) || compareProjectNames(a, b));
}

/** The switcher's recent section: up to three recent projects that still exist and are not archived. */
export function switcherRecent(projects: readonly Project[], recentIds: readonly string[], limit = 3): Project[] {
  const byId = new Map(projects.map((project) => [project.id, project]));
  return recentIds
    .map((id) => byId.get(id))
    .filter((project): project is Project => project !== undefined && !project.archived)
    .slice(0, limit);
}

/** The projects page's list: archived last, otherwise by name. */
export function projectsPageList(projects: readonly Project[], query: string): Project[] {
  return projects
    .filter((project) => projectsPageMatches(project, query))
    .sort((a, b) => Number(a.archived) - Number(b.archived) || compareProjectNames(a, b));
}

/** A project can be chosen in the switcher unless it is archived or already current. */
export function isChoosable(project: Project, currentId: string | null): boolean {
  return !project.archived && project.id !== currentId;
}
