import type { AnyExtension, EditorOptions } from '@tiptap/core';
import { withBlockViews } from './blocks/blockViews';
import { withImageViews } from './images/imageViews';
import { createSchemaExtensions, type EditorExtensionOptions } from './schemaExtensions';
import { EditorRelease } from './editorRelease';

export { editorSchema, type EditorExtensionOptions } from './schemaExtensions';

/** The extensions of an editor shown in the page: the document's schema, with custom blocks and images drawn by their views. */
export function createEditorExtensions(options: EditorExtensionOptions = {}): AnyExtension[] {
  return [...withImageViews(withBlockViews(createSchemaExtensions(options))), EditorRelease];
}

/**
 * The options every document editor is built with. Of the paste rules only link detection runs:
 * the mark rules would re-read pasted text as Markdown ("a *b* c" in italics) even where the
 * clipboard's HTML says it is plain text, and plain text that looks like Markdown is converted
 * by the Markdown paste already.
 */
export function documentEditorOptions(options: EditorExtensionOptions = {}): Pick<EditorOptions, 'extensions' | 'enablePasteRules'> {
  return { extensions: createEditorExtensions(options), enablePasteRules: ['link'] };
}
