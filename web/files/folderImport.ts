// The pure side of importing a folder of Markdown files: where each file goes
// and the summary shown afterwards.
import type { MarkdownImportStats } from '../editor';
import { filesText } from './filesMessages';

/** The folders of a relative path, without its file name; "/" and "\" both separate, empty parts drop out. */
export function importDirectories(relativePath: string): string[] {
  return relativePath.split(/[/\\]/).filter(Boolean).slice(0, -1);
}

/** What an import reports: the number of files, then the special content it met, when any. */
export function importSummary(processed: number, stats: MarkdownImportStats): string {
  const lines = [
    stats.images ? filesText('fileTree.import.images', { count: stats.images }) : '',
    stats.toggles ? filesText('fileTree.import.toggles', { count: stats.toggles }) : '',
    stats.databases ? filesText('fileTree.import.databases', { count: stats.databases }) : '',
  ].filter(Boolean);
  const summary = `${filesText('fileTree.import.done', { count: processed })}\n`;
  return lines.length ? `${summary}\n${filesText('fileTree.import.special')}\n${lines.join('\n')}` : summary;
}
