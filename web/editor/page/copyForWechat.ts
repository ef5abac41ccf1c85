// Copy for WeChat: the document as restyled HTML plus its plain text, in one
// clipboard write so a failure leaves the clipboard as it was.
import { getHTMLFromFragment, getText, getTextSerializersFromSchema } from '@tiptap/core';
import { useI18n } from 'vue-i18n';
import { copyText } from '../../runtime/clipboard';
import { createLogger } from '../../runtime/logger';
import { notify } from '../../shell/notifications';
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

/** Rejects when the clipboard refuses. */
export async function copyForWechat(content: DocumentContent): Promise<void> {
  const { html, text } = wechatClipboardContent(content);
  await copyText(text, html);
}

/** For a component's setup: copies and tells the user how it went; resolves to whether it worked. */
export function useCopyForWechat(): (content: DocumentContent) => Promise<boolean> {
  const { t } = useI18n();
  return async (content) => {
    try {
      await copyForWechat(content);
      notify.success(t('editorPage.wechat.copied'));
      return true;
    } catch (error) {
      logger.warn('Copy for WeChat failed', error);
      notify.error(t('editorPage.wechat.failed'));
      return false;
    }
  };
}
