// Content handed to the read-only views and the copy: the document as the
// page holds it, either the editor's JSON or the stored content string.
import type { JSONContent } from '@tiptap/core';
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { editorSchema, parseContentString } from '..';

export type DocumentContent = JSONContent | string;

/** A content string is read as stored documents are (legacy HTML included); JSON must fit the schema. */
export function documentOf(content: DocumentContent): ProseMirrorNode {
  if (typeof content === 'string') return parseContentString(content).doc;
  const doc = editorSchema().nodeFromJSON(content);
  doc.check();
  return doc;
}

/** Above this many top-level blocks, blocks out of sight are not laid out until they are scrolled to. */
const LONG_DOCUMENT_BLOCKS = 200;

export function isLongDocument(content: JSONContent): boolean {
  return (content.content?.length ?? 0) > LONG_DOCUMENT_BLOCKS;
}
