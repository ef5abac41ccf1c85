// Copy for WeChat: the document as restyled HTML plus its plain text, in one
// clipboard write so a failure leaves the clipboard as it was.
import { getHTMLFromFragment, getText, getTextSerializersFromSchema } from '@tiptap/core';
import { useI18n } from 'vue-i18n';
import { copyText } from '../../runtime/clipboard';
import { createLogger } from '../../runtime/logger';
import { notify } from '../../shell/notifications';
import { openAttachment } from '../images/attachmentImages';
import { embedAttachmentImages } from '../images/embeddedImages';
import { type DocumentContent, documentOf } from './documentContent';
import { formatForWechat } from './wechatFormat';

const logger = createLogger('CopyForWechat');

export interface WechatClipboardContent {
  html: string;
  text: string;
}

/** The editor's own HTML of the document, restyled, and the editor's plain text of it. */
export function wechatClipboardContent(content: DocumentContent): WechatClipboardContent {
  const doc = documentOf(content);
  const schema = doc.type.schema;
  return {
    html: formatForWechat(getHTMLFromFragment(doc.content, schema)),
    text: getText(doc, { blockSeparator: '\n\n', textSerializers: getTextSerializersFromSchema(schema) }),
  };
}

/**
 * Copies the document with its vault images inside the HTML (a chat's editor
 * cannot open the vault); gives how many images could not be. Rejects when
 * the clipboard refuses.
 */
export async function copyForWechat(content: DocumentContent): Promise<number> {
  const { html, text } = wechatClipboardContent(content);
  const embedded = await embedAttachmentImages(html, openAttachment);
  await copyText(text, embedded.text);
  return embedded.missing;
}

/** For a component's setup: copies and tells the user how it went; resolves to whether it worked. */
export function useCopyForWechat(): (content: DocumentContent) => Promise<boolean> {
  const { t } = useI18n();
  return async (content) => {
    try {
      const missing = await copyForWechat(content);
      if (missing > 0) notify.warning(t('editorPage.wechat.imagesLeftOut', { count: missing }));
      else notify.success(t('editorPage.wechat.copied'));
      return true;
    } catch (error) {
      logger.warn('Copy for WeChat failed', error);
      notify.error(t('editorPage.wechat.failed'));
      return false;
    }
  };
}
