import { describe, expect, it } from 'vitest';
import type { Project } from '../model/types';
import { testProject } from '../testing/workspaceFactories';
import { isChoosable, projectsPageList, switcherList, switcherRecent } from './projectLists';

const project = (id: string, name: string, extra: Partial<Project> = {}) => testProject(id, { name, ...extra });

const projects = [
  project('b', '北京门户', { affiliation: 'ACME' }),
  project('z', 'Zebra', { tags: ['Mobile'] }),
  project('old', 'Archive', { archived: true, description: 'legacy shop' }),
  project('a', '阿里项目'),
  project('s', 'Shop', { description: 'storefront' }),
];
const ids = (list: Project[]) => list.map((entry) => entry.id);

describe('project switcher', () => {
  it('puts the current project first and archived ones last, the rest by Chinese collation', () => {
    // 阿 (a) sorts before 北 (b) in pinyin order.
    expect(ids(switcherList(projects, 'z', ''))).toEqual(['z', 'a', 'b', 's', 'old']);
  });

  it('matches name, affiliation or a tag without regard to case, never the description', () => {
    expect(ids(switcherList(projects, null, 'acme'))).toEqual(['b']);
    expect(ids(switcherList(projects, null, 'mobile'))).toEqual(['z']);
    expect(ids(switcherList(projects, null, 'storefront'))).toEqual([]);
  });

  it('shows up to three recent projects that exist and are not archived', () => {
    expect(ids(switcherRecent(projects, ['gone', 'old', 's', 'b', 'z', 'a']))).toEqual(['s', 'b', 'z']);
  });

  it('lets neither the current nor an archived project be chosen', () => {
    expect(isChoosable(projects[0]!, 'b')).toBe(false);
    expect(isChoosable(projects[2]!, 'b')).toBe(false);
    expect(isChoosable(projects[1]!, 'b')).toBe(true);
  });
});

describe('projects page list', () => {
  it('also searches the description and lists archived projects last', () => {
    expect(ids(projectsPageList(projects, 'SHOP'))).toEqual(['s', 'old']);
    expect(ids(projectsPageList(projects, ' '))).toEqual(['a', 'b', 's', 'z', 'old']);
  });
});
