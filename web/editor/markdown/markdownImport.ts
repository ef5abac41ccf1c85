import type { Node as ProseMirrorNode, Schema } from '@tiptap/pm/model';
import { createLogger } from '../../runtime/logger';
import { serializeContent } from '../contentString';
import { editorSchema } from '../schemaExtensions';
import { htmlToDoc } from '../html';
import { renderMarkdown } from './markdownRender';

const log = createLogger('Editor');

/** Counts gathered over an import of Markdown files, for the summary shown afterwards. */
export interface MarkdownImportStats {
  images: number;
  toggles: number;
  databases: number;
  errors: number;
}

export function createImportStats(): MarkdownImportStats {
  return { images: 0, toggles: 0, databases: 0, errors: 0 };
}

/** Markdown rendered and read through the schema: what the schema cannot hold is dropped. */
export function markdownToDoc(markdown: string, schema: Schema = editorSchema()): ProseMirrorNode {
  return htmlToDoc(renderMarkdown(markdown), schema);
}

/**
 * One imported Markdown file as a content string. On a conversion error the Markdown itself is
 * kept (it is later read as legacy content), so nothing of the file is lost.
 */
export function importMarkdown(
  markdown: string,
  stats: MarkdownImportStats,
  schema: Schema = editorSchema(),
): string {
  stats.images += (markdown.match(/!\[.*?\]\(.*?\)/g)?.length ?? 0) + (markdown.match(/<img.*?>/g)?.length ?? 0);
  if (markdown.includes('<details>')) stats.toggles += 1;
  if (markdown.includes('notion-collection')) stats.databases += 1;
  try {
    return serializeContent(markdownToDoc(markdown, schema));
  } catch (error) {
    log.error('Import conversion error:', error);
    stats.errors += 1;
    return markdown;
  }
}
