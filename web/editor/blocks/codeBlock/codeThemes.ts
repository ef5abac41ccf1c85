// The code block themes: their colours, and the highlighter style sheet of
// each, fetched when the theme is first shown and scoped to code blocks.

export const CODE_THEMES = [
  { id: 'github-light', name: 'GitHub Light', type: 'light', bg: '#ffffff', text: '#24292e', headerBg: '#f6f8fa', headerBorder: '#d0d7de', headerText: '#24292f' },
  { id: 'atom-one-light', name: 'Atom One Light', type: 'light', bg: '#fafafa', text: '#383a42', headerBg: '#f0f0f0', headerBorder: '#e1e4e8', headerText: '#383a42' },
  { id: 'solarized-light', name: 'Solarized Light', type: 'light', bg: '#fdf6e3', text: '#586e75', headerBg: '#eee8d5', headerBorder: '#93a1a1', headerText: '#657b83' },
  { id: 'github-dark', name: 'GitHub Dark', type: 'dark', bg: '#0d1117', text: '#c9d1d9', headerBg: '#161b22', headerBorder: '#30363d', headerText: '#c9d1d9' },
  { id: 'atom-one-dark', name: 'Atom One Dark', type: 'dark', bg: '#282c34', text: '#abb2bf', headerBg: '#21252b', headerBorder: '#181a1f', headerText: '#abb2bf' },
  { id: 'monokai', name: 'Monokai', type: 'dark', bg: '#272822', text: '#dddddd', headerBg: '#1e1f1c', headerBorder: '#171814', headerText: '#f8f8f2' },
  { id: 'vs2015', name: 'VS 2015', type: 'dark', bg: '#1e1e1e', text: '#dcdcdc', headerBg: '#2d2d30', headerBorder: '#333333', headerText: '#d4d4d4' },
  { id: 'dracula', name: 'Dracula', type: 'dark', bg: '#282a36', text: '#e9e9f4', headerBg: '#21222c', headerBorder: '#6272a4', headerText: '#f8f8f2' },
  { id: 'nord', name: 'Nord', type: 'dark', bg: '#2e3440', text: '#d8dee9', headerBg: '#3b4252', headerBorder: '#434c5e', headerText: '#d8dee9' },
  { id: 'solarized-dark', name: 'Solarized Dark', type: 'dark', bg: '#002b36', text: '#93a1a1', headerBg: '#073642', headerBorder: '#586e75', headerText: '#839496' },
  { id: 'material-darker', name: 'Material Darker', type: 'dark', bg: '#212121', text: '#eeffff', headerBg: '#303030', headerBorder: '#424242', headerText: '#eeffff' },
] as const;

export type CodeTheme = (typeof CODE_THEMES)[number];
export type CodeThemeId = CodeTheme['id'];

export const CODE_FONT_FAMILY = "'JetBrainsMono', 'SFMono-Regular', Consolas, 'Liberation Mono', Menlo, monospace";

const STYLE_SHEETS: Record<CodeThemeId, () => Promise<{ default: string }>> = {
  'github-light': () => import('highlight.js/styles/github.min.css?inline'),
  'atom-one-light': () => import('highlight.js/styles/atom-one-light.min.css?inline'),
  'solarized-light': () => import('highlight.js/styles/base16/solarized-light.min.css?inline'),
  'github-dark': () => import('highlight.js/styles/github-dark.min.css?inline'),
  'atom-one-dark': () => import('highlight.js/styles/atom-one-dark.min.css?inline'),
  monokai: () => import('highlight.js/styles/monokai.min.css?inline'),
  vs2015: () => import('highlight.js/styles/vs2015.min.css?inline'),
  dracula: () => import('highlight.js/styles/base16/dracula.min.css?inline'),
  nord: () => import('highlight.js/styles/nord.min.css?inline'),
  'solarized-dark': () => import('highlight.js/styles/base16/solarized-dark.min.css?inline'),
  'material-darker': () => import('highlight.js/styles/base16/material-darker.min.css?inline'),
};

export const CODE_SCOPE = '.code-block-wrapper';

/**
 * Prefixes every rule's selectors with the code block scope, so a theme colours code blocks
 * only. Rules inside keyframes are left alone, and selectors already scoped are not scoped twice.
 */
export function scopeStyleSheet(css: string, scope = CODE_SCOPE): string {
  const sheet = new CSSStyleSheet();
  sheet.replaceSync(css);
  const scopeRules = (rules: CSSRuleList): string =>
    [...rules]
      .map((rule) => {
        if (rule instanceof CSSStyleRule) {
          const selectors = rule.selectorText
            .split(',')
            .map((selector) => selector.trim())
            .map((selector) => (selector.startsWith(scope) ? selector : `${scope} ${selector}`));
          return `${selectors.join(', ')} { ${rule.style.cssText} }`;
        }
        if (rule instanceof CSSMediaRule) return `@media ${rule.conditionText} { ${scopeRules(rule.cssRules)} }`;
        return rule.cssText;
      })
      .join('\n');
  return scopeRules(sheet.cssRules);
}

/**
 * The custom properties of a theme, set on code blocks only: the page's own "--code-bg" keeps
 * colouring inline code in the light or dark look.
 */
export function themeProperties(theme: CodeTheme, scope = CODE_SCOPE): string {
  return `${scope} {
  --code-bg: ${theme.bg};
  --code-text: ${theme.text};
  --code-header-bg: ${theme.headerBg};
  --code-header-border: ${theme.headerBorder};
  --code-header-text: ${theme.headerText};
  --code-font-family: ${CODE_FONT_FAMILY};
}`;
}

function styleElement(id: string): HTMLStyleElement {
  let element = document.getElementById(id) as HTMLStyleElement | null;
  if (!element) {
    element = document.createElement('style');
    element.id = id;
    document.head.append(element);
  }
  return element;
}

let applied: string | null = null;

/** Installs the theme's style sheet and colours; the latest call wins when sheets arrive out of order. */
export async function applyCodeTheme(id: CodeThemeId): Promise<void> {
  const wanted = id;
  if (applied === wanted) return;
  applied = wanted;
  const theme = CODE_THEMES.find((known) => known.id === id) ?? CODE_THEMES[0];
  styleElement('zarel-code-theme-colours').textContent = themeProperties(theme);
  const sheet = (await STYLE_SHEETS[theme.id]()).default;
  if (applied !== wanted) return;
  styleElement('zarel-code-theme').textContent = scopeStyleSheet(sheet);
}
