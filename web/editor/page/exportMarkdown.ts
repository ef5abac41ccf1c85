// Export of one document as a Markdown file: through the host's export
// command, else (plain browser, or a host that lacks the command) as a
// download of the text.
import { createLogger } from '../../runtime/logger';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { toMarkdown } from '../markdown/markdownExport';
import { markdownFileName } from './pageViews';

const SAVE_DIALOG_CANCELED = 'Save dialog canceled';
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

/** Exports a document's content string under its name; cancellation ends silently. */
export async function exportDocumentMarkdown(name: string, content: string): Promise<void> {
  const text = toMarkdown(content);
  const fileName = markdownFileName(name);
  if (runtimeBridge.runtime.hasNativeHost) {
    try {
      await runtimeBridge.dialog.exportFile(text, fileName);
      return;
    } catch (error) {
      if (error instanceof Error && error.message === SAVE_DIALOG_CANCELED) return;
      // The host's export command is not there yet: the web view's own download stands in.
      logger.warn('Host export failed, downloading instead', error);
    }
  }
  download(text, fileName);
}
