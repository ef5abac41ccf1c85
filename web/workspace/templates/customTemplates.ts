// User-defined templates: checking what the user entered and building the
// template record the workspace store keeps.
import { readLanguage, type Language } from '../../shell/i18n/language';
import { isSafeKey } from '../model/fieldValues';
import { isReservedItemField } from '../model/types';
import { workspaceText } from '../workspaceMessages';
import { pick } from './bilingual';
import { NAME_FIELD } from './builtinTemplates';
import { CUSTOM_FIELD_TYPES, type CustomFieldType, type TemplateField, type TemplateRecord } from './templateTypes';

export interface CustomFieldInput {
  key: string;
  label: string;
  type: CustomFieldType;
  required?: boolean;
  secret?: boolean;
}

export interface CustomTemplateInput {
  name: string;
  description?: string;
  categoryId?: string;
  formType?: string;
  /** Keywords as the user typed them, split on "," or "，". */
  tagText?: string;
  fields: CustomFieldInput[];
}

/** The template record without the id, source and dates the store gives it. */
export type CustomTemplateDraft = Omit<TemplateRecord, 'id' | 'source'>;

const EXPORT_PROFILE_BY_MODULE: Record<string, string> = {
  website: 'website',
  panel: 'panel',
  account: 'account',
  database: 'database',
  server: 'server',
  apikey: 'access-credential',
  aiprovider: 'ai-provider',
  platform: 'platform',
  devaccess: 'devaccess',
};

/**
 * Keys a custom field cannot take: the item's own top-level names (a value
 * there would be lost or overwrite the item's identity), the provider values
 * record of platform items, and the one name that reaches an object's prototype.
 */
export function isReservedFieldKey(key: string): boolean {
  return isReservedItemField(key) || key === 'metadata' || !isSafeKey(key);
}

/** The first problem of a custom template as a message, or null when it can be saved. */
export function customTemplateProblem(input: CustomTemplateInput, language: Language = readLanguage()): string | null {
  if (!input.name.trim()) return workspaceText('devWorkspace.customTemplate.nameRequired', {}, language);
  const seen = new Set<string>();
  for (const [position, field] of input.fields.entries()) {
    const index = position + 1;
    const key = field.key.trim();
    if (!key) return workspaceText('devWorkspace.customTemplate.fieldKeyRequired', { index }, language);
    if (!field.label.trim()) return workspaceText('devWorkspace.customTemplate.fieldLabelRequired', { index }, language);
    if (isReservedFieldKey(key)) return workspaceText('devWorkspace.customTemplate.reservedKey', { key }, language);
    if (seen.has(key)) return workspaceText('devWorkspace.customTemplate.duplicateKey', { key }, language);
    seen.add(key);
  }
  return null;
}

export function splitTagText(text: string): string[] {
  return text
    .split(/[,，]/)
    .map((part) => part.trim())
    .filter(Boolean);
}

function customField(input: CustomFieldInput): TemplateField {
  return {
    key: input.key.trim(),
    label: input.label.trim(),
    type: (CUSTOM_FIELD_TYPES as readonly string[]).includes(input.type) ? input.type : 'text',
    required: input.required === true,
    secret: input.secret === true,
  };
}

/** The template a valid input describes; throws the problem's message when it is not valid. */
export function buildCustomTemplate(input: CustomTemplateInput, language: Language = readLanguage()): CustomTemplateDraft {
  const problem = customTemplateProblem(input, language);
  if (problem) throw new Error(problem);
  const formType = input.formType || 'apikey';
  const keywords = splitTagText(input.tagText ?? '');
  return {
    name: input.name.trim(),
    description: input.description?.trim() ?? '',
    categoryId: input.categoryId || 'credentials',
    formType,
    keywords,
    tags: keywords.slice(0, 3),
    icon: 'settings-2',
    order: 1000,
    exportProfile: EXPORT_PROFILE_BY_MODULE[formType] ?? 'devaccess',
    fields: [
      { key: NAME_FIELD.key, label: pick(NAME_FIELD.label, language), type: 'text', required: true, secret: false },
      ...input.fields.map(customField),
    ],
  };
}
