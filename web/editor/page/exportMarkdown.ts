// Export of one document as a Markdown file: through the host's save dialog,
// or in a plain browser as a download of the text.
import { createLogger } from '../../runtime/logger';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { isSaveDialogCanceled } from '../../runtime/saveDialog';
import { toMarkdown } from '../markdown/markdownExport';
import { markdownFileName } from './pageViews';

const MARKDOWN_TYPE = 'text/markdown;charset=utf-8;';
const URL_RELEASE_DELAY_MS = 1000;

const logger = createLogger('EditorExport');

function download(text: string, fileName: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: MARKDOWN_TYPE }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), URL_RELEASE_DELAY_MS);
}

/**
 * Exports a document's content string under its name. Gives false when the
 * host could not write the file; a cancelled dialog ends silently (true).
 */
export async function exportDocumentMarkdown(name: string, content: string): Promise<boolean> {
  const text = toMarkdown(content);
  const fileName = markdownFileName(name);
  if (!runtimeBridge.runtime.hasNativeHost) {
    download(text, fileName);
    return true;
  }
  try {
    await runtimeBridge.dialog.exportFile(text, fileName);
    return true;
  } catch (error) {
    if (isSaveDialogCanceled(error)) return true;
    logger.error('Export failed', error);
    return false;
  }
}
