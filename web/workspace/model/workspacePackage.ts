// The workspace package: the whole workspace in one JSON file, for moving it
// between vaults. Every secret is in it in clear.
import { isRecord } from './fieldValues';
import { PACKAGE_KIND, type PackageSummary, type ProjectSummary, type WorkspaceData, type WorkspacePackage } from './types';

export const PACKAGE_FILE_NAME = 'dev-workspace-package.json';

export function buildPackage(meta: ProjectSummary, workspaceData: WorkspaceData, now: number): WorkspacePackage {
  return { kind: PACKAGE_KIND, exportedAt: now, meta, workspaceData };
}

/** The package as written to disk: JSON with two-space indentation. */
export function serializePackage(pkg: WorkspacePackage): string {
  return `${JSON.stringify(pkg, null, 2)}\n`;
}

export interface CheckedPackage {
  exportedAt: number;
  meta: Record<string, unknown>;
  workspaceData: unknown;
}

/** The package's parts, or the error that tells what is wrong with it. */
export function checkPackage(raw: unknown, now: number): CheckedPackage {
  const record = isRecord(raw) ? raw : {};
  if (record.kind !== PACKAGE_KIND) throw new Error(`Invalid dev workspace package kind: ${String(record.kind)}`);
  if (record.workspaceData === undefined || record.workspaceData === null) {
    throw new Error('Invalid dev workspace package: workspaceData is required');
  }
  if (!isRecord(record.meta)) throw new Error('Invalid dev workspace package: meta is required');
  const exportedAt = typeof record.exportedAt === 'number' && Number.isFinite(record.exportedAt) ? record.exportedAt : now;
  return { exportedAt, meta: record.meta, workspaceData: record.workspaceData };
}

/** For the import confirmation: how many projects and items (personal and project items together). */
export function summarizePackage(raw: unknown): PackageSummary {
  const data = isRecord(raw) && isRecord(raw.workspaceData) ? raw.workspaceData : {};
  const projects = Array.isArray(data.projects) ? data.projects.length : 0;
  const personal = Array.isArray(data.personalItems) ? data.personalItems.length : 0;
  const inProjects = isRecord(data.projectItems)
    ? Object.values(data.projectItems).reduce((sum: number, list) => sum + (Array.isArray(list) ? list.length : 0), 0)
    : 0;
  return { projectCount: projects, itemCount: personal + inProjects };
}
