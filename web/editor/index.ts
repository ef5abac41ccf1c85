// The editors' own extensions (with the blocks' views) are imported from './extensions' by the
// components that build editors: what is listed here loads with the page's first script.
export { editorSchema, type EditorExtensionOptions } from './schemaExtensions';
export { parseContentString, serializeContent, type ContentRead } from './contentString';
export { htmlToDoc } from './html';
export { loadDocument } from './loadDocument';
export { isSafeImageSrc, isSafeLinkHref } from './safeUrl';
export {
  createImportStats,
  importMarkdown,
  markdownToDoc,
  type MarkdownImportStats,
} from './markdown/markdownImport';
export { docToMarkdown, toMarkdown } from './markdown/markdownExport';
export { markdownToSlice, MarkdownPaste } from './markdown/markdownPaste';
export { isMarkdownLike, normalizePastedMarkdown } from './markdown/markdownSigns';
