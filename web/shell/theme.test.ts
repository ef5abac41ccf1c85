// @vitest-environment happy-dom
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { resolveTheme, toThemePreference } from './theme';
import { useThemeStore } from './themeStore';

beforeEach(() => setActivePinia(createPinia()));
afterEach(() => localStorage.clear());

describe('theme resolution', () => {
  it.each<[string | null, boolean, string]>([
    ['light', true, 'light'],
    ['dark', false, 'dark'],
    [null, true, 'dark'],
    [null, false, 'light'],
    ['system', true, 'dark'],
    ['Dark', false, 'light'],
    ['', true, 'dark'],
    ['blue', false, 'light'],
  ])('stored %j with a dark system %s resolves to %s', (stored, systemDark, expected) => {
    expect(resolveTheme(toThemePreference(stored), systemDark)).toBe(expected);
  });
});

describe('theme store', () => {
  it('reads the legacy key when the current one is absent, and the current one first', () => {
    localStorage.setItem('kesti-theme', 'dark');
    expect(useThemeStore().preference).toBe('dark');
    expect(localStorage.getItem('zarel-theme')).toBe('dark');

    setActivePinia(createPinia());
    localStorage.setItem('zarel-theme', 'light');
    expect(useThemeStore().theme).toBe('light');
  });

  it('stores a choice and toggles between light and dark from the shown theme', () => {
    const theme = useThemeStore();
    theme.setPreference('dark');
    expect(localStorage.getItem('zarel-theme')).toBe('dark');
    theme.toggleTheme();
    expect(theme.theme).toBe('light');
    expect(localStorage.getItem('zarel-theme')).toBe('light');
  });
});
