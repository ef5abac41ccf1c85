// The template catalogue in the current language: built-in templates, the
// custom templates the workspace store publishes, lookups, search, provider
// fields and the choice of a template for an item that names none.
import { readLanguage, type Language } from '../../shell/i18n/language';
import { readField, type FieldSource } from '../model/fieldValues';
import { otherLanguage, pick, type Bilingual } from './bilingual';
import { CATEGORIES, MODULE_SPECS, NAME_FIELD, NOTE_FIELD, TEMPLATE_SPECS, type FieldSpec, type TemplateSpec } from './builtinTemplates';
import {
  placeholderKind,
  PROVIDER_FIELD_LABELS,
  PROVIDER_GROUPS,
  PROVIDER_PLACEHOLDERS,
  TEMPLATE_PROVIDERS,
  type ProviderSpec,
} from './providerCatalogue';
import type {
  ProviderDefinition,
  ProviderField,
  ProviderGroup,
  TemplateCategory,
  TemplateField,
  TemplateRecord,
} from './templateTypes';

export const CUSTOM_TEMPLATE_PREFIX = 'custom-';

function localizeText(text: Bilingual, language: Language) {
  return pick(text, language);
}

function localizeField(spec: FieldSpec, language: Language): TemplateField {
  const alias = otherLanguage(spec.label, language);
  return {
    key: spec.key,
    label: localizeText(spec.label, language),
    type: spec.type,
    required: spec.required === true,
    secret: spec.secret === true,
    ...(spec.options && {
      options: spec.options.map((option) => ({ value: option.value, label: localizeText(option.label, language) })),
    }),
    ...(spec.placeholder && { placeholder: localizeText(spec.placeholder, language) }),
    ...(spec.visibleWhen && { visibleWhen: spec.visibleWhen }),
    ...(alias && { aliases: [alias] }),
  };
}

function localizeProviderField(field: string, language: Language): ProviderField {
  const secret = field.endsWith('*');
  const key = secret ? field.slice(0, -1) : field;
  return {
    key,
    label: localizeText(PROVIDER_FIELD_LABELS[key] ?? key, language),
    type: secret ? 'password' : 'text',
    placeholder: localizeText(PROVIDER_PLACEHOLDERS[placeholderKind(key, secret)], language),
  };
}

function localizeProvider(spec: ProviderSpec, language: Language): ProviderDefinition {
  return {
    value: spec.value,
    label: localizeText(spec.label, language),
    fields: spec.fields.map((field) => localizeProviderField(field, language)),
  };
}

function localizeTemplate(spec: TemplateSpec, language: Language): TemplateRecord {
  const providers = TEMPLATE_PROVIDERS[spec.id];
  return {
    id: spec.id,
    categoryId: spec.categoryId,
    formType: spec.formType,
    name: localizeText(spec.name, language),
    description: localizeText(spec.description, language),
    keywords: [...spec.keywords],
    tags: spec.tags.map((tag) => localizeText(tag, language)),
    icon: spec.icon,
    order: spec.order,
    ...(spec.capabilities && { capabilities: [...spec.capabilities] }),
    exportProfile: spec.exportProfile,
    officialTemplate: {
      fileSlug: spec.fileSlug ?? spec.id,
      sampleRows: [Object.fromEntries(Object.entries(spec.sampleRow).map(([key, value]) => [key, localizeText(value, language)]))],
    },
    ...(spec.defaultValues && { defaultValues: { ...spec.defaultValues } }),
    fields: [NAME_FIELD, ...spec.fields, NOTE_FIELD].map((field) => localizeField(field, language)),
    ...(providers && { providers: providers.map((provider) => localizeProvider(provider, language)) }),
    source: 'builtin',
  };
}

// Built once per language: the catalogue is read for every item on every filter keystroke.
const builtinsByLanguage = new Map<Language, { list: TemplateRecord[]; byId: Map<string, TemplateRecord> }>();

function builtins(language: Language) {
  let entry = builtinsByLanguage.get(language);
  if (!entry) {
    const list = TEMPLATE_SPECS.map((spec) => localizeTemplate(spec, language));
    entry = { list, byId: new Map(list.map((template) => [template.id, template])) };
    builtinsByLanguage.set(language, entry);
  }
  return entry;
}

let customTemplates: TemplateRecord[] = [];
let customById = new Map<string, TemplateRecord>();
let customVersion = 0;

/** Replaces the published custom templates (the workspace store calls this after every load and change). */
export function setCustomTemplates(templates: readonly TemplateRecord[]): void {
  customTemplates = templates.map((template) => ({ ...template, source: 'custom' }));
  customById = new Map(customTemplates.map((template) => [template.id, template]));
  customVersion += 1;
}

/** Changes whenever the custom templates are replaced: what is derived from templates is stale then. */
export function catalogueVersion(): number {
  return customVersion;
}

export function getCustomTemplates(): readonly TemplateRecord[] {
  return customTemplates;
}

export function listCategories(language: Language = readLanguage()): TemplateCategory[] {
  return CATEGORIES.map((category) => ({
    id: category.id,
    order: category.order,
    name: localizeText(category.name, language),
    description: localizeText(category.description, language),
  }));
}

export function categoryName(categoryId: string, language: Language = readLanguage()): string | undefined {
  const category = CATEGORIES.find((entry) => entry.id === categoryId);
  return category && localizeText(category.name, language);
}

export function builtinTemplates(language: Language = readLanguage()): readonly TemplateRecord[] {
  return builtins(language).list;
}

export function getBuiltinTemplate(id: string, language: Language = readLanguage()): TemplateRecord | undefined {
  return builtins(language).byId.get(id);
}

/** The built-in template with that id, else the custom one, else undefined. */
export function getTemplate(id: string | undefined | null, language: Language = readLanguage()): TemplateRecord | undefined {
  if (!id) return undefined;
  return builtins(language).byId.get(id) ?? customById.get(id);
}

export function allTemplates(language: Language = readLanguage()): TemplateRecord[] {
  return [...builtins(language).list, ...customTemplates];
}

const byOrder = (a: TemplateRecord, b: TemplateRecord) => a.order - b.order;

export function templatesOfCategory(categoryId: string, language: Language = readLanguage()): TemplateRecord[] {
  return allTemplates(language)
    .filter((template) => template.categoryId === categoryId)
    .sort(byOrder);
}

/** Templates with an import sheet, in `order`. */
export function officialTemplates(language: Language = readLanguage()): TemplateRecord[] {
  return allTemplates(language)
    .filter((template) => template.officialTemplate)
    .sort(byOrder);
}

/** The module's default template, else the first template (built-in, then custom) of that form type. */
export function defaultTemplateOf(module: string, language: Language = readLanguage()): TemplateRecord | undefined {
  const id = MODULE_SPECS.find((spec) => spec.type === module)?.defaultTemplateId;
  return getTemplate(id, language) ?? allTemplates(language).find((template) => template.formType === module);
}

/** The module's label in the console, or the module itself when it is not one of the nine. */
export function moduleLabel(module: string, language: Language = readLanguage()): string {
  const spec = MODULE_SPECS.find((entry) => entry.type === module);
  return spec ? localizeText(spec.label, language) : module;
}

/** Templates matching a query (substring of their name, description, category, keywords and tags) in a category or "all". */
export function searchTemplates(query: string, categoryId: string, language: Language = readLanguage()): TemplateRecord[] {
  const needle = query.trim().toLowerCase();
  return allTemplates(language).filter((template) => {
    if (categoryId !== 'all' && template.categoryId !== categoryId) return false;
    if (!needle) return true;
    const haystack = [
      template.name,
      template.description,
      categoryName(template.categoryId, language) ?? '',
      ...template.keywords,
      ...template.tags,
    ]
      .join(' ')
      .toLowerCase();
    return haystack.includes(needle);
  });
}

/** What the item form starts from when a template is chosen. */
export function startFromTemplate(template: TemplateRecord) {
  return {
    templateId: template.id,
    categoryId: template.categoryId,
    type: template.formType,
    defaultValues: { templateId: template.id, categoryId: template.categoryId, ...template.defaultValues },
  };
}

export function providerGroups(language: Language = readLanguage()): ProviderGroup[] {
  return PROVIDER_GROUPS.map((group) => ({
    value: group.value,
    label: localizeText(group.label, language),
    providers: group.providers.map((provider) => localizeProvider(provider, language)),
  }));
}

function providerMatches(spec: ProviderSpec, provider: string): boolean {
  return spec.value === provider || pick(spec.label, 'zh-CN') === provider || pick(spec.label, 'en-US') === provider;
}

/**
 * The provider of a platform item: first among the templates whose default
 * `platformType` is the platform type and which offer providers, then in the
 * general catalogue's group of that platform type. Matched by value or by
 * label in either language.
 */
export function findProvider(platformType: string, provider: string, language: Language = readLanguage()): ProviderDefinition | undefined {
  if (!provider) return undefined;
  const key = `${language}\u0000${platformType}\u0000${provider}`;
  if (!foundProviders.has(key)) foundProviders.set(key, lookUpProvider(platformType, provider, language));
  return foundProviders.get(key);
}

// The catalogues never change, so a provider once looked up stays found (or not found).
const foundProviders = new Map<string, ProviderDefinition | undefined>();

function lookUpProvider(platformType: string, provider: string, language: Language): ProviderDefinition | undefined {
  for (const template of TEMPLATE_SPECS) {
    if (template.defaultValues?.platformType !== platformType) continue;
    const spec = TEMPLATE_PROVIDERS[template.id]?.find((candidate) => providerMatches(candidate, provider));
    if (spec) return localizeProvider(spec, language);
  }
  const group = PROVIDER_GROUPS.find((entry) => entry.value === platformType);
  const spec = group?.providers.find((candidate) => providerMatches(candidate, provider));
  return spec && localizeProvider(spec, language);
}

/** The provider's field list, or undefined when the provider is not known. */
export function providerFields(platformType: string, provider: string, language: Language = readLanguage()): ProviderField[] | undefined {
  return findProvider(platformType, provider, language)?.fields;
}

/**
 * Whether the text holds one of the words. A short Latin word must stand as
 * a word of its own ("ci" is not in "decide", "cos" not in "costs"); longer
 * words and other scripts count anywhere ("redis" in "rediss://").
 */
function includesAny(text: string, words: string[]): boolean {
  return words.some((word) => (/^[a-z0-9]{1,3}$/.test(word) ? wordPattern(word).test(text) : text.includes(word)));
}

const wordPatterns = new Map<string, RegExp>();

function wordPattern(word: string): RegExp {
  let pattern = wordPatterns.get(word);
  if (!pattern) {
    pattern = new RegExp(`(?<![a-z0-9])${word}(?![a-z0-9])`);
    wordPatterns.set(word, pattern);
  }
  return pattern;
}

/**
 * The template for an item that has no usable `templateId` (imports, older
 * data), chosen from its module and the words in its name and addresses.
 */
export function inferTemplateId(item: FieldSource, hint = '', language: Language = readLanguage()): string {
  const type = String(item.type ?? '');
  const text = [hint, ...['name', 'provider', 'url', 'loginUrl', 'consoleUrl', 'endpoint', 'content'].map((key) => readText(item, key))]
    .join(' ')
    .toLowerCase();
  const fallback = () => defaultTemplateOf(type, language)?.id ?? '';
  switch (type) {
    case 'website':
      return includesAny(text, ['dns', 'domain', '域名', '解析', 'nameserver', 'cloudflare']) ? 'domain-dns' : 'project-website';
    case 'panel':
      return 'admin-panel';
    case 'account':
      return 'login-account';
    case 'server':
      return 'server';
    case 'aiprovider':
      return 'ai-provider';
    case 'database':
      if (includesAny(text, ['redis', 'memcached', '缓存'])) return 'cache-service';
      if (includesAny(text, ['rabbitmq', 'kafka', 'rocketmq', 'mqtt', 'broker', '消息队列'])) return 'message-broker';
      return 'database';
    case 'apikey':
      if (includesAny(text, ['oauth', 'sso', 'client id', 'client_id'])) return 'oauth-application';
      if (includesAny(text, ['webhook', 'callback', '回调', '签名'])) return 'webhook';
      return 'access-credential';
    case 'platform': {
      if (includesAny(text, ['s3', 'oss', 'cos', 'r2', 'bucket', 'region', '对象存储'])) return 'object-storage';
      const platformType = readText(item, 'platformType');
      if (platformType === 'payment') return 'payment';
      if (platformType === 'messaging') return 'messaging';
      if (platformType === 'social') return 'social-platform';
      if (platformType === 'monitoring' || platformType === 'analytics') return 'observability';
      // The cloud providers (with their service accounts and access keys) are the object-storage template's.
      if (platformType === 'cloud') return 'object-storage';
      return fallback();
    }
    case 'devaccess': {
      if (includesAny(text, ['ssl', 'tls', '证书', 'private key'])) return 'tls-certificate';
      const accessType = readText(item, 'accessType');
      if (accessType === 'sshconfig') return 'ssh-config';
      if (accessType === 'env') return 'environment-config';
      if (accessType === 'cicd' || includesAny(text, ['ci', 'cd', 'pipeline', 'jenkins', 'actions'])) return 'cicd';
      if (
        accessType === 'registry' ||
        accessType === 'package' ||
        includesAny(text, ['registry', 'docker hub', 'npm', 'maven', '镜像'])
      ) {
        return 'registry';
      }
      return 'git-repository';
    }
    default:
      return fallback();
  }
}

function readText(item: FieldSource, key: string): string {
  const value = readField(item, key);
  return typeof value === 'string' || typeof value === 'number' ? String(value) : '';
}
