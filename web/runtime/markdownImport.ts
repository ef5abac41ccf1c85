import type { MarkdownFile } from './hostTypes';

export interface HostMarkdownEntry {
  name: string;
  content: string;
  relativePath?: string | null;
  relative_path?: string | null;
}

/** Accepts either spelling of the path and falls back to the bare file name. */
export function normalizeMarkdownEntry(entry: HostMarkdownEntry): MarkdownFile {
  return {
    name: entry.name,
    content: entry.content,
    relativePath: entry.relativePath ?? entry.relative_path ?? entry.name,
  };
}
