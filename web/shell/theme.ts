// The light or dark look of the page: a stored choice, or the system's colour scheme.
export const THEME_KEY = 'zarel-theme';
export const LEGACY_THEME_KEY = 'kesti-theme';

export type Theme = 'light' | 'dark';
export type ThemePreference = Theme | 'system';
export const THEME_PREFERENCES: readonly ThemePreference[] = ['system', 'light', 'dark'];

/** Only "light" and "dark" are choices; any other stored text follows the system. */
export function toThemePreference(value: string | null): ThemePreference {
  return value === 'light' || value === 'dark' ? value : 'system';
}

export function resolveTheme(preference: ThemePreference, systemPrefersDark: boolean): Theme {
  if (preference !== 'system') return preference;
  return systemPrefersDark ? 'dark' : 'light';
}
