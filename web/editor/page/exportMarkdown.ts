// Export of one document as a Markdown file: through the host's save dialog,
// or in a plain browser as a download of the text. The vault's images go into
// the file as data addresses, so that it shows them wherever it is opened.
import { createLogger } from '../../runtime/logger';
import { runtimeBridge } from '../../runtime/runtimeBridge';
import { isSaveDialogCanceled } from '../../runtime/saveDialog';
import { openAttachment } from '../images/attachmentImages';
import { embedAttachmentImages } from '../images/embeddedImages';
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

export interface MarkdownExport {
  /** False when the host could not write the file; a cancelled dialog ends silently (true). */
  written: boolean;
  /** Vault images the file still names by their vault address: they could not be opened. */
  missingImages: number;
}

/** Exports a document's content string under its name. */
export async function exportDocumentMarkdown(name: string, content: string): Promise<MarkdownExport> {
  const { text, missing } = await embedAttachmentImages(toMarkdown(content), openAttachment);
  const fileName = markdownFileName(name);
  if (!runtimeBridge.runtime.hasNativeHost) {
    download(text, fileName);
    return { written: true, missingImages: missing };
  }
  try {
    await runtimeBridge.dialog.exportFile(text, fileName);
    return { written: true, missingImages: missing };
  } catch (error) {
    if (isSaveDialogCanceled(error)) return { written: true, missingImages: 0 };
    logger.error('Export failed', error);
    return { written: false, missingImages: missing };
  }
}
