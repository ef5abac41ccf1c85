import { DOMParser as SchemaParser, type Node as ProseMirrorNode, type Schema, type Slice } from '@tiptap/pm/model';

/**
 * Outside HTML is parsed into a detached document (no browsing context: scripts never run,
 * images never load, event handlers never fire) and only what the schema knows is taken from it.
 */
function inertBody(html: string): HTMLElement {
  return new DOMParser().parseFromString(html, 'text/html').body;
}

export function htmlToDoc(html: string, schema: Schema): ProseMirrorNode {
  return SchemaParser.fromSchema(schema).parse(inertBody(html));
}

export function htmlToSlice(html: string, schema: Schema): Slice {
  return SchemaParser.fromSchema(schema).parseSlice(inertBody(html));
}
