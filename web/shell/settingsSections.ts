// The settings dialog's sections in display order, each with its catalogue title.
export const SETTINGS_SECTIONS = [
  { id: 'general', titleKey: 'settings.general' },
  { id: 'privacy', titleKey: 'settings.privacy.title' },
  { id: 'updates', titleKey: 'settings.update.title' },
  { id: 'security', titleKey: 'settings.security.title' },
  { id: 'storage', titleKey: 'settings.storage' },
  { id: 'sync', titleKey: 'settings.sync' },
] as const;

export type SettingsSectionId = (typeof SETTINGS_SECTIONS)[number]['id'];
