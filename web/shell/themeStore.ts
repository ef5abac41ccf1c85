import { defineStore } from 'pinia';
import { computed, ref } from 'vue';
import { browserStorage } from '../runtime/browserStorage';
import { LEGACY_THEME_KEY, resolveTheme, THEME_KEY, toThemePreference, type ThemePreference } from './theme';

const DARK_QUERY = '(prefers-color-scheme: dark)';

export const useThemeStore = defineStore('theme', () => {
  const preference = ref<ThemePreference>(
    toThemePreference(browserStorage.getStringWithFallback(THEME_KEY, LEGACY_THEME_KEY)),
  );
  const media = typeof window !== 'undefined' && window.matchMedia ? window.matchMedia(DARK_QUERY) : null;
  const systemPrefersDark = ref(media?.matches ?? false);
  // The system scheme can change while the app runs (a night schedule, for one).
  media?.addEventListener('change', (event) => (systemPrefersDark.value = event.matches));

  const theme = computed(() => resolveTheme(preference.value, systemPrefersDark.value));
  const isDark = computed(() => theme.value === 'dark');

  function setPreference(next: ThemePreference): void {
    preference.value = next;
    browserStorage.setString(THEME_KEY, next);
  }

  function toggleTheme(): void {
    setPreference(isDark.value ? 'light' : 'dark');
  }

  return { preference, theme, isDark, setPreference, toggleTheme };
});
