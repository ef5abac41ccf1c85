// The shape of templates: the forms items are entered through.
import type { FieldValue } from '../model/types';

export const FIELD_TYPES = ['text', 'password', 'number', 'url', 'textarea', 'select', 'date'] as const;
export type FieldType = (typeof FIELD_TYPES)[number];

/** The field types a custom template may use. */
export const CUSTOM_FIELD_TYPES = ['text', 'password', 'number', 'url', 'textarea', 'date'] as const;
export type CustomFieldType = (typeof CUSTOM_FIELD_TYPES)[number];

export const TEMPLATE_CAPABILITIES = ['test-url', 'test-s3'] as const;
export type TemplateCapability = (typeof TEMPLATE_CAPABILITIES)[number];

export const CATEGORY_IDS = ['project-entry', 'credentials', 'infrastructure', 'external-services', 'delivery'] as const;
export type CategoryId = (typeof CATEGORY_IDS)[number];

/**
 * When a field is shown, tested on the form's current values. Exactly one of
 * `in`, `notIn`, `equals`, `notEquals` is used, in that order of precedence;
 * every condition in `and` must hold too.
 */
export interface FieldCondition {
  field: string;
  in?: string[];
  notIn?: string[];
  equals?: string;
  notEquals?: string;
  and?: FieldCondition[];
}

export interface FieldOption {
  label: string;
  value: string;
}

export interface TemplateField {
  key: string;
  label: string;
  type: FieldType;
  required: boolean;
  /** Hidden in the interface and treated as a secret everywhere. */
  secret: boolean;
  options?: FieldOption[];
  placeholder?: string;
  visibleWhen?: FieldCondition;
  /** Other names of the field (its label in the other language), for search. */
  aliases?: string[];
}

export interface ProviderField {
  key: string;
  label: string;
  /** "password" fields hold secrets. */
  type: 'text' | 'password';
  placeholder: string;
}

export interface ProviderDefinition {
  value: string;
  label: string;
  fields: ProviderField[];
}

export interface ProviderGroup {
  /** The `platformType` this group serves. */
  value: string;
  label: string;
  providers: ProviderDefinition[];
}

export interface OfficialTemplate {
  fileSlug: string;
  /** Illustrative rows of the import sheet, keyed by column key. */
  sampleRows: Record<string, string>[];
}

export interface TemplateCategory {
  id: CategoryId;
  order: number;
  name: string;
  description: string;
}

export interface TemplateRecord {
  id: string;
  categoryId: string;
  /** The module (item `type`) the template produces. */
  formType: string;
  name: string;
  description: string;
  keywords: string[];
  tags: string[];
  icon: string;
  order: number;
  capabilities?: TemplateCapability[];
  exportProfile: string;
  officialTemplate?: OfficialTemplate;
  defaultValues?: Record<string, FieldValue>;
  fields: TemplateField[];
  providers?: ProviderDefinition[];
  source?: 'builtin' | 'custom';
}
