// A project's items as one .env file or one Docker Compose environment block,
// with every variable name used once.
import type { WorkspaceItem } from '../model/types';
import { commentText, envLine, envSafeName, freeName } from './envFormat';
import { itemVariables, type EnvVariable } from './itemVariables';
import { composeEnvironment } from './yamlFormat';

export type ProjectExportKind = 'flat' | 'docker-compose';

export interface ItemVariableGroup {
  itemId: string;
  itemName: string;
  variables: EnvVariable[];
}

export interface ProjectVariables {
  groups: ItemVariableGroup[];
  /** How many variables there are in all. */
  count: number;
}

/**
 * Every item's variables under names used once: a name already taken with the
 * same value is left out; with another value it is led by the item's name
 * made safe, then numbered "_2", "_3", … until free.
 */
export function projectVariables(items: readonly WorkspaceItem[]): ProjectVariables {
  const used = new Map<string, string>();
  const groups: ItemVariableGroup[] = [];
  let count = 0;
  for (const item of items) {
    const variables: EnvVariable[] = [];
    for (const variable of itemVariables(item)) {
      const value = String(variable.value);
      let name = variable.name;
      if (used.has(name)) {
        if (used.get(name) === value) continue;
        name = freeName(`${envSafeName(item.name)}_${variable.name}`, used);
      }
      used.set(name, value);
      variables.push({ name, value: variable.value });
    }
    if (variables.length > 0) {
      groups.push({ itemId: item.id, itemName: item.name, variables });
      count += variables.length;
    }
  }
  return { groups, count };
}

export interface EnvFile {
  text: string;
  /** Variables left out: their value holds a character no shell variable can (NUL). */
  unwritable: string[];
  /** Variables written for shells only (bash, zsh): dotenv readers see another value. */
  shellOnly: string[];
}

export function renderEnvFile(variables: ProjectVariables, options: { groupByConfig: boolean }): EnvFile {
  const lines: string[] = [];
  const unwritable: string[] = [];
  const shellOnly: string[] = [];
  for (const group of variables.groups) {
    if (options.groupByConfig) {
      if (lines.length > 0) lines.push('');
      lines.push(`# ${commentText(group.itemName)}`);
    }
    for (const variable of group.variables) {
      const written = envLine(variable.name, String(variable.value));
      if (written === null) {
        unwritable.push(variable.name);
        continue;
      }
      lines.push(written.line);
      if (written.form === 'shell') shellOnly.push(variable.name);
    }
  }
  return { text: lines.length > 0 ? `${lines.join('\n')}\n` : '', unwritable, shellOnly };
}

export function renderComposeEnvironment(variables: ProjectVariables): string {
  return composeEnvironment(variables.groups.flatMap((group) => group.variables));
}

/** project name + ".env", or + "-docker-compose.yml"; "project" without a name. */
export function projectExportFileName(projectName: string, kind: ProjectExportKind): string {
  const base = projectName.trim() || 'project';
  return kind === 'flat' ? `${base}.env` : `${base}-docker-compose.yml`;
}
