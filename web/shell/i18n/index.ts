import { createI18n } from 'vue-i18n';
import enUS from './en-US';
import { readLanguage } from './language';
import zhCN, { type MessageSchema } from './zh-CN';

export function createAppI18n() {
  return createI18n<[MessageSchema], 'zh-CN' | 'en-US', false>({
    legacy: false,
    locale: readLanguage(),
    fallbackLocale: 'en-US',
    messages: { 'zh-CN': zhCN, 'en-US': enUS },
  });
}
