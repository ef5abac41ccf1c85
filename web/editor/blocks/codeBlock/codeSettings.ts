// The code blocks' settings, shared by every code block of every document and
// kept in local settings (the earlier product's keys are read as a fallback).
import { reactive } from 'vue';
import { browserStorage } from '../../../runtime/browserStorage';
import { CODE_THEMES, type CodeThemeId } from './codeThemes';

export const CODE_SETTING_KEYS = {
  theme: ['zarel-code-theme', 'kesti-code-theme'],
  fontSize: ['zarel-code-font-size', 'kesti-code-font-size'],
  lineNumbers: ['zarel-code-line-numbers', 'kesti-code-line-numbers'],
  wrapLines: ['zarel-code-wrap-lines', 'kesti-code-wrap-lines'],
} as const;

export const MIN_CODE_FONT = 10;
export const MAX_CODE_FONT = 24;
export const DEFAULT_CODE_FONT = 14;

export interface CodeSettings {
  /** The chosen theme, or null to follow the light or dark look. */
  theme: CodeThemeId | null;
  fontSize: number;
  lineNumbers: boolean;
  wrapLines: boolean;
}

const read = (key: keyof typeof CODE_SETTING_KEYS) => browserStorage.getStringWithFallback(CODE_SETTING_KEYS[key][0], CODE_SETTING_KEYS[key][1]);

export function clampCodeFont(size: number): number {
  return Number.isFinite(size) ? Math.min(MAX_CODE_FONT, Math.max(MIN_CODE_FONT, Math.round(size))) : DEFAULT_CODE_FONT;
}

export function readCodeSettings(): CodeSettings {
  const theme = read('theme');
  const fontSize = read('fontSize');
  return {
    theme: CODE_THEMES.some((known) => known.id === theme) ? (theme as CodeThemeId) : null,
    fontSize: fontSize === null ? DEFAULT_CODE_FONT : clampCodeFont(Number.parseInt(fontSize, 10)),
    lineNumbers: read('lineNumbers') !== 'false',
    wrapLines: read('wrapLines') === 'true',
  };
}

/** The theme shown: the chosen one when it is known, else the default of the look. */
export function effectiveCodeTheme(settings: CodeSettings, dark: boolean): CodeThemeId {
  return settings.theme ?? (dark ? 'github-dark' : 'github-light');
}

/** The settings every code block view reads; changes are stored at once. */
export const codeSettings = reactive<CodeSettings>(readCodeSettings());

export function setCodeTheme(theme: CodeThemeId): void {
  codeSettings.theme = theme;
  browserStorage.setString(CODE_SETTING_KEYS.theme[0], theme);
}

export function setCodeFontSize(size: number): void {
  codeSettings.fontSize = clampCodeFont(size);
  browserStorage.setString(CODE_SETTING_KEYS.fontSize[0], String(codeSettings.fontSize));
}

export function setCodeLineNumbers(shown: boolean): void {
  codeSettings.lineNumbers = shown;
  browserStorage.setString(CODE_SETTING_KEYS.lineNumbers[0], String(shown));
}

export function setCodeWrapLines(wrapped: boolean): void {
  codeSettings.wrapLines = wrapped;
  browserStorage.setString(CODE_SETTING_KEYS.wrapLines[0], String(wrapped));
}
