// The checks an item passes before it is saved from the form or imported.
import { readLanguage, type Language } from '../../shell/i18n/language';
import { isFieldVisible } from '../templates/fieldVisibility';
import { getTemplate } from '../templates/templateCatalogue';
import { workspaceText } from '../workspaceMessages';
import { isEmptyValue, readField } from './fieldValues';
import type { ItemDraft } from './types';

/** The first problem of a draft as a message, or null when it may be saved. */
export function validateItem(draft: ItemDraft, language: Language = readLanguage()): string | null {
  const text = (key: string, params: Record<string, string> = {}) => workspaceText(`devWorkspace.validation.${key}`, params, language);
  if (typeof draft.name !== 'string' || !draft.name.trim()) return text('configNameRequired');
  if (typeof draft.type !== 'string' || !draft.type.trim()) return text('configTypeRequired');
  const template = getTemplate(draft.templateId, language);
  if (!template) return null;
  for (const field of template.fields) {
    if (!field.required || !isFieldVisible(field, draft)) continue;
    if (isEmptyValue(readField(draft, field.key), field.secret)) return text('fillInField', { field: field.label });
  }
  if (template.formType === 'platform' && isEmptyValue(readField(draft, 'provider'))) return text('providerRequired');
  return null;
}
