// The title bar's look per platform and its own menus: which entries they
// hold and what each one does. Window and page commands go to the host's
// app-command dispatcher; the help pages open in the system browser.

export type TitlebarStyle = 'windows' | 'macos' | 'gnome' | 'browser';

/** The host's platform word, else a guess from the browser's, else the desktop default. */
export function titlebarStyle(hostPlatform: string, isDesktop: boolean, browserPlatform: string): TitlebarStyle {
  if (hostPlatform === 'windows') return 'windows';
  if (hostPlatform === 'macos') return 'macos';
  if (hostPlatform === 'linux') return 'gnome';
  if (/mac/i.test(browserPlatform)) return 'macos';
  if (/win/i.test(browserPlatform)) return 'windows';
  if (/linux/i.test(browserPlatform)) return 'gnome';
  return isDesktop ? 'windows' : 'browser';
}

/** Where the native menu bar stays hidden, the title bar carries the menus (macOS keeps its own). */
export function showsTitlebarMenus(style: TitlebarStyle): boolean {
  return style === 'windows' || style === 'gnome';
}

/** The product's own pages behind the Help menu. */
export const PRODUCT_PAGES = {
  'open-about': 'https://zarel.app/',
  'open-docs': 'https://zarel.app/docs/',
  'open-feedback': 'https://zarel.app/feedback/',
} as const;

export interface TitlebarMenuItem {
  id: string;
  labelKey: string;
  shortcut?: string;
}

export interface TitlebarMenu {
  id: 'view' | 'help';
  titleKey: string;
  items: TitlebarMenuItem[];
}

export const TITLEBAR_MENUS: TitlebarMenu[] = [
  {
    id: 'view',
    titleKey: 'titlebarMenus.view.title',
    items: [
      { id: 'reload', labelKey: 'titlebarMenus.view.reload', shortcut: 'Ctrl+R' },
      { id: 'toggle-devtools', labelKey: 'titlebarMenus.view.devtools', shortcut: 'Ctrl+Shift+I' },
      { id: 'fullscreen', labelKey: 'titlebarMenus.view.fullscreen', shortcut: 'F11' },
    ],
  },
  {
    id: 'help',
    titleKey: 'titlebarMenus.help.title',
    items: [
      { id: 'open-about', labelKey: 'titlebarMenus.help.about' },
      { id: 'open-docs', labelKey: 'titlebarMenus.help.docs' },
      { id: 'open-feedback', labelKey: 'titlebarMenus.help.feedback' },
      { id: 'check-updates', labelKey: 'titlebarMenus.help.checkUpdates' },
    ],
  },
];

export interface TitlebarCommandTargets {
  openUrl(url: string): Promise<void>;
  runAppCommand(id: string): Promise<void>;
  checkForUpdates(): Promise<void>;
}

/** Runs a menu entry: a help page, the update check, or the host's app command of that id. */
export function runTitlebarCommand(id: string, targets: TitlebarCommandTargets): Promise<void> {
  if (Object.hasOwn(PRODUCT_PAGES, id)) return targets.openUrl(PRODUCT_PAGES[id as keyof typeof PRODUCT_PAGES]);
  if (id === 'check-updates') return targets.checkForUpdates();
  return targets.runAppCommand(id);
}
