export { createEditorExtensions, documentEditorOptions, editorSchema, type EditorExtensionOptions } from './extensions';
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
