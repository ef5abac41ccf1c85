import type { JSONContent } from '@tiptap/core';
import type { Node as ProseMirrorNode, Schema } from '@tiptap/pm/model';
import { editorSchema } from './schemaExtensions';
import { htmlToDoc } from './html';

export interface ContentRead {
  /** The document to show. When `fits` is false it is a plain-text stand-in, for reading only. */
  doc: ProseMirrorNode;
  /** `json`: the stored editor document; `html`: legacy or seed text read as HTML. */
  format: 'json' | 'html';
  /**
   * False when stored JSON does not fit the schema (unknown node, mark or attribute, invalid
   * content). Such a document must be opened read-only: saving the stand-in would lose content.
   */
  fits: boolean;
  /** Why the document does not fit. */
  problem?: string;
  /** The stored JSON as read, when it fits: an editor can be built from it without writing `doc` out again. */
  json?: JSONContent;
}

type JsonRecord = Record<string, unknown>;

function isRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The stored JSON object, or undefined when the text is legacy content (not a JSON object). */
function parseJsonDocument(text: string): JsonRecord | unknown[] | undefined {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null ? (value as JsonRecord | unknown[]) : undefined;
  } catch {
    return undefined;
  }
}

/**
 * Names the first part of the JSON that the schema would silently drop. The framework ignores
 * unknown attributes, so they are looked for here before building the document.
 */
function findUnknownPart(json: unknown, schema: Schema): string | null {
  if (!isRecord(json)) return 'a node is not an object';
  const type = schema.nodes[String(json.type)];
  if (!type) return `unknown node type "${String(json.type)}"`;
  for (const name of Object.keys(isRecord(json.attrs) ? json.attrs : {})) {
    if (!(name in (type.spec.attrs ?? {}))) return `unknown attribute "${name}" on ${type.name}`;
  }
  for (const mark of Array.isArray(json.marks) ? (json.marks as unknown[]) : []) {
    if (!isRecord(mark)) return 'a mark is not an object';
    const markType = schema.marks[String(mark.type)];
    if (!markType) return `unknown mark "${String(mark.type)}"`;
    for (const name of Object.keys(isRecord(mark.attrs) ? mark.attrs : {})) {
      if (!(name in (markType.spec.attrs ?? {}))) return `unknown attribute "${name}" on mark ${markType.name}`;
    }
  }
  for (const child of Array.isArray(json.content) ? (json.content as unknown[]) : []) {
    const problem = findUnknownPart(child, schema);
    if (problem) return problem;
  }
  return null;
}

/** Text of every block, one paragraph each: enough to read a document the schema cannot hold. */
function plainTextStandIn(json: unknown, schema: Schema): ProseMirrorNode {
  const lines: string[] = [];
  const collect = (node: unknown): void => {
    if (!isRecord(node) || !Array.isArray(node.content)) return;
    let line = '';
    for (const child of node.content as unknown[]) {
      if (isRecord(child) && typeof child.text === 'string') line += child.text;
      else collect(child);
    }
    if (line) lines.push(line);
  };
  collect(json);
  const paragraphs = lines.map((line) => schema.nodes.paragraph!.create(null, schema.text(line)));
  return schema.nodes.doc!.createAndFill(null, paragraphs)!;
}

/**
 * Reads a document's `content` string. A JSON object is the editor document; anything else
 * ("" included) is legacy content read as HTML through the schema.
 */
export function parseContentString(text: string, schema: Schema = editorSchema()): ContentRead {
  const json = parseJsonDocument(text);
  if (json === undefined) return { doc: htmlToDoc(text, schema), format: 'html', fits: true };

  let problem: string | null;
  try {
    problem = isRecord(json) && json.type === 'doc' ? findUnknownPart(json, schema) : 'the root is not a document';
    if (!problem) {
      const doc = schema.nodeFromJSON(json);
      doc.check();
      return { doc, json: json as JSONContent, format: 'json', fits: true };
    }
  } catch (error) {
    // Whatever the stored JSON holds, the document opens: read-only, never a page that fails.
    problem = error instanceof Error ? error.message : String(error);
  }
  return { doc: plainTextStandIn(json, schema), format: 'json', fits: false, problem };
}

/**
 * The stored form: compact JSON with keys in the order type, attrs, content, marks, text and
 * attributes in schema order, so equal documents give byte-equal strings.
 */
export function serializeContent(doc: ProseMirrorNode): string {
  return JSON.stringify(doc.toJSON());
}

