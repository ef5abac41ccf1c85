// What the crash driver says on its standard output, and how the documents
// and the tree it writes can be recognised afterwards.
import { createHash } from 'node:crypto';
import type { TreeNode } from '../../layout/manifest';

export type DriverLine =
  | { k: 'bridge'; pid: number; dataHome: string }
  | { k: 'ready' }
  | { k: 'start-write'; id: string; seq: number; at: number }
  | { k: 'write'; id: string; seq: number; revision: number }
  | { k: 'start-trash' | 'trash'; id: string; deleted: boolean }
  | { k: 'start-purge' | 'purge'; id: string }
  | { k: 'start-tree' | 'tree'; hash: string };

/** What a document's content is made of, so its writer can be told from it. */
export function documentContent(id: string, seq: number, padding: number): string {
  return `${id}@${seq}|${'x'.repeat(padding)}`;
}

export function sequenceOf(content: string): number | null {
  const match = /^[^@]+@(\d+)\|/.exec(content);
  return match ? Number(match[1]) : null;
}

export function treeHash(nodes: readonly TreeNode[]): string {
  return createHash('sha256').update(JSON.stringify(nodes)).digest('hex');
}

