// The three-way merge of one document's stored content. Editor documents
// (compact JSON) merge by blocks, and the result is kept only when it is a
// document the editor's schema accepts; any other text (legacy content)
// merges by lines.
import type { Node as ProseMirrorNode } from '@tiptap/pm/model';
import { parseContentString, serializeContent } from '../editor/contentString';
import { editorSchema } from '../editor/schemaExtensions';
import { mergeNode, type JsonNode } from './blockMerge';
import { threeWayMerge, type LineMergeResult } from './lineMerge';

/**
 * The stored text as an editor document, in the form the editor writes it when the schema reads
 * it: a document stored before an editor wrote it (a sample, an import) lacks the attributes and
 * the last paragraph every editor adds, and each side would seem to have changed it in the same
 * places. The empty text is an empty document; null for anything else.
 */
function asDocument(text: string): JsonNode | null {
  if (text === '') return { type: 'doc', content: [] };
  if (!text.startsWith('{')) return null;
  let node: JsonNode | null;
  try {
    node = JSON.parse(text) as JsonNode | null;
  } catch {
    return null;
  }
  if (!node || typeof node !== 'object' || node.type !== 'doc') return null;
  const read = parseContentString(text, editorSchema());
  return read.format === 'json' && read.fits ? inEditorForm(read.doc) : node;
}

/** The document as an editor leaves it after any edit: it keeps an empty paragraph after a last block of another kind. */
function inEditorForm(doc: ProseMirrorNode): JsonNode {
  const json = doc.toJSON() as JsonNode;
  if (doc.lastChild?.type.name === 'paragraph') return json;
  return { ...json, content: [...(json.content ?? []), doc.type.schema.nodes.paragraph!.create().toJSON() as JsonNode] };
}

/** The merged document in its stored form, or null when the schema does not accept it. */
function validDocument(node: JsonNode): string | null {
  // A document holds at least one block; both sides emptying it leaves an empty paragraph.
  const filled = node.content && node.content.length > 0 ? node : { ...node, content: [{ type: 'paragraph' }] };
  const read = parseContentString(JSON.stringify(filled), editorSchema());
  return read.format === 'json' && read.fits ? serializeContent(read.doc) : null;
}

export function mergeDocumentContent(base: string, local: string, remote: string): LineMergeResult {
  if (local === remote || base === remote) return { merged: local, conflict: false };
  if (base === local) return { merged: remote, conflict: false };
  const documents = [base, local, remote].map(asDocument);
  if (documents.every((document) => document === null)) return threeWayMerge(base, local, remote);
  const [baseDoc, localDoc, remoteDoc] = documents;
  if (!baseDoc || !localDoc || !remoteDoc) return { merged: local, conflict: true };
  const node = mergeNode(baseDoc, localDoc, remoteDoc);
  const merged = node ? validDocument(node) : null;
  return merged === null ? { merged: local, conflict: true } : { merged, conflict: false };
}
