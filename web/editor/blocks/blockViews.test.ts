// @vitest-environment happy-dom
// The blocks' views are swapped in by name for the schema's own nodes: an
// editor that shows them must read and write documents exactly as the schema
// that sync, search and conversions use, or equal documents would stop
// serialising to equal strings.
import { Editor, getSchema } from '@tiptap/core';
import type { Schema } from '@tiptap/pm/model';
import { afterEach, describe, expect, it } from 'vitest';
import { createEditorExtensions, editorSchema } from '../extensions';
import { BLOCK_VIEWS } from './blockViews';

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

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

describe('the blocks with their views', () => {
  it('give the editor the schema documents are stored in', () => {
    expect(schemaOutline(getSchema(createEditorExtensions({ views: BLOCK_VIEWS })))).toEqual(schemaOutline(editorSchema()));
  });

  it('each take the place of a node of the schema and draw it', () => {
    editor = new Editor({ element: document.createElement('div'), extensions: createEditorExtensions({ views: BLOCK_VIEWS }) });
    const names = BLOCK_VIEWS.map((view) => view.name);
    expect(names.filter((name) => !editorSchema().nodes[name])).toEqual([]);
    expect(Object.keys(editor.extensionManager.nodeViews).sort()).toEqual(expect.arrayContaining(names.sort()));
    // The code block's highlighting comes with its view.
    expect(editor.extensionManager.plugins.some((plugin) => (plugin as unknown as { key: string }).key.startsWith('lowlight'))).toBe(true);
  });
});
