// @vitest-environment happy-dom
// Editors draw the custom blocks through views swapped in by name for the
// schema's own nodes: an editor must read and write documents exactly as the
// schema that sync, search and conversions use, or equal documents would stop
// serialising to equal strings.
import { Editor, getSchema } from '@tiptap/core';
import type { Schema } from '@tiptap/pm/model';
import { afterEach, describe, expect, it } from 'vitest';
import { createEditorExtensions } from '../extensions';
import { editorSchema } from '../schemaExtensions';

function schemaOutline(schema: Schema) {
  const attrs = (spec: { attrs?: Record<string, { default?: unknown }> }) => Object.entries(spec.attrs ?? {}).map(([name, attr]) => [name, attr.default]);
  return {
    nodes: Object.values(schema.nodes).map((type) => ({
      name: type.name,
      content: type.spec.content,
      group: type.spec.group,
      inline: type.isInline,
      atom: type.isAtom,
      code: type.spec.code,
      marks: type.spec.marks,
      attrs: attrs(type.spec),
    })),
    marks: Object.values(schema.marks).map((type) => ({ name: type.name, attrs: attrs(type.spec) })),
  };
}

const BLOCKS = ['secretBlock', 'credentialBlock', 'serviceBlock', 'aiProviderBlock', 'linkBlock', 'paper', 'callout', 'mathBlock', 'codeBlock'];

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

describe('the editor with the blocks\' views', () => {
  it('has the schema documents are stored in', () => {
    expect(schemaOutline(getSchema(createEditorExtensions()))).toEqual(schemaOutline(editorSchema()));
  });

  it('draws every custom block through its view and highlights code', () => {
    editor = new Editor({ element: document.createElement('div'), extensions: createEditorExtensions() });
    expect(Object.keys(editor.extensionManager.nodeViews)).toEqual(expect.arrayContaining(BLOCKS));
    expect(editor.extensionManager.plugins.some((plugin) => (plugin as unknown as { key: string }).key.startsWith('lowlight'))).toBe(true);
  });
});
