import { createI18n } from 'vue-i18n';
import { editorMessages } from '../../editor/editorMessages';
import { editorPageMessages } from '../../editor/page/editorPageMessages';
import { formattingMessages } from '../../editor/formatting/formattingMessages';
import { imageMessages } from '../../editor/images/imageMessages';
import { presentMessages } from '../../editor/page/presentMessages';
import { relatedMessages } from '../../editor/page/relatedMessages';
import { tableMessages } from '../../editor/tables/tableMessages';
import { toolbarMessages } from '../../editor/toolbar/toolbarMessages';
import { filesMessages } from '../../files/filesMessages';
import { searchMessages } from '../../search/searchMessages';
import { telemetryMessages } from '../../telemetry/telemetryMessages';
import { updateMessages } from '../update/updateMessages';
import { syncMessages } from '../../sync/syncMessages';
import { importMessages } from '../../workspace/import/importMessages';
import { recognitionMessages } from '../../workspace/recognition/recognitionMessages';
import { viewMessages } from '../../workspace/views/viewMessages';
import { workspaceMessages } from '../../workspace/workspaceMessages';
import enUS from './en-US';
import { readLanguage, type Language } from './language';
import zhCN, { type MessageSchema } from './zh-CN';

type Tree = { readonly [key: string]: unknown };

function isTree(value: unknown): value is Tree {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The base catalogue with the parts kept beside their modules merged in, key by key. */
function merge<T extends Tree>(base: T, ...parts: Tree[]): T {
  const result: Record<string, unknown> = { ...base };
  for (const part of parts) {
    for (const [key, value] of Object.entries(part)) {
      const current = result[key];
      result[key] = isTree(current) && isTree(value) ? merge(current, value) : value;
    }
  }
  return result as T;
}

function catalogue(base: MessageSchema, language: Language): MessageSchema {
  return merge(
    base,
    filesMessages[language],
    editorMessages[language],
    editorPageMessages[language],
    presentMessages[language],
    tableMessages[language],
    formattingMessages[language],
    toolbarMessages[language],
    relatedMessages[language],
    imageMessages[language],
    workspaceMessages[language],
    recognitionMessages[language],
    importMessages[language],
    syncMessages[language],
    viewMessages[language],
    searchMessages[language],
    updateMessages[language],
    telemetryMessages[language],
  );
}

export function createAppI18n() {
  return createI18n<[MessageSchema], 'zh-CN' | 'en-US', false>({
    legacy: false,
    locale: readLanguage(),
    fallbackLocale: 'en-US',
    messages: { 'zh-CN': catalogue(zhCN, 'zh-CN'), 'en-US': catalogue(enUS, 'en-US') },
  });
}
