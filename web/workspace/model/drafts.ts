// New item drafts: what the item form starts from for a module or a template.
import { defaultTemplateOf } from '../templates/templateCatalogue';
import type { TemplateRecord } from '../templates/templateTypes';
import { computeFields } from './normalize';
import type { ItemDraft } from './types';

/**
 * A draft of the template's module with the template's default values; its
 * field values sit in `fields` and, where the top level has no such key yet,
 * at the top level too.
 */
export function draftFromTemplate(module: string, template: TemplateRecord | undefined): ItemDraft {
  const draft: ItemDraft = {
    type: module,
    templateId: template?.id ?? '',
    categoryId: template?.categoryId ?? '',
    name: '',
    environment: 'production',
    status: 'active',
    tags: [],
    lifecycleEvents: [],
    fields: {},
    relatedDocIds: [],
    ...template?.defaultValues,
  };
  draft.fields = computeFields(draft, template);
  for (const [key, value] of Object.entries(draft.fields)) {
    if (!Object.hasOwn(draft, key)) draft[key] = value;
  }
  return draft;
}

/** The new item draft of a module, from its default template. */
export function newItemDraft(module: string): ItemDraft {
  return draftFromTemplate(module, defaultTemplateOf(module));
}
