// Interface state of the shell: sidebar, settings dialog, editor display modes.
import { defineStore } from 'pinia';
import { ref } from 'vue';
import { browserStorage } from '../runtime/browserStorage';
import { DIARIES, FAVORITES, NOTES, RECENT, SNIPPETS, TRASH } from '../files/fileNodes';

export const SIDEBAR_CONFIG_KEY = 'zarel_sidebar_config';
export const LEGACY_SIDEBAR_CONFIG_KEY = 'kesti_sidebar_config';
export const EDITOR_FULL_WIDTH_KEY = 'zarel_editor_full_width';
export const LEGACY_EDITOR_FULL_WIDTH_KEY = 'kesti_editor_full_width';

export const SIDEBAR_CATEGORY_IDS = [NOTES, SNIPPETS, DIARIES, RECENT, FAVORITES, TRASH] as const;

/** Widths the editor's device preview can show the document at. */
export const PREVIEW_DEVICES = ['desktop', 'tablet', 'mobile'] as const;
export type PreviewDevice = (typeof PREVIEW_DEVICES)[number];

export interface SidebarCategory {
  id: string;
  visible: boolean;
}

export function defaultSidebarCategories(): SidebarCategory[] {
  return SIDEBAR_CATEGORY_IDS.map((id) => ({ id, visible: true }));
}

/** Only the visible flags of the known entries are taken from storage; order and unknown ids are not. */
export function applyStoredVisibility(stored: unknown): SidebarCategory[] {
  const categories = defaultSidebarCategories();
  if (!Array.isArray(stored)) return categories;
  for (const entry of stored) {
    if (!entry || typeof entry !== 'object') continue;
    const { id, visible } = entry as Record<string, unknown>;
    const category = categories.find((c) => c.id === id);
    if (category && typeof visible === 'boolean') category.visible = visible;
  }
  return categories;
}

/** Named ids first in the given order (unknown ones added as visible), the rest after them in their old order. */
export function reorderCategories(categories: readonly SidebarCategory[], ids: readonly string[]): SidebarCategory[] {
  const named = [...new Set(ids)];
  const first = named.map((id) => categories.find((c) => c.id === id) ?? { id, visible: true });
  const rest = categories.filter((c) => !named.includes(c.id));
  return [...first, ...rest].map((c) => ({ ...c }));
}

export const useUiStore = defineStore('ui', () => {
  const isNavCollapsed = ref(false);
  const isSettingsOpen = ref(false);
  const isVaultMenuOpen = ref(false);
  const isPresentationMode = ref(false);
  const isDevicePreviewMode = ref(false);
  const isEditorFullWidth = ref(
    browserStorage.getJsonWithFallback<unknown>(EDITOR_FULL_WIDTH_KEY, LEGACY_EDITOR_FULL_WIDTH_KEY) === true,
  );
  const previewDevice = ref<PreviewDevice>('desktop');
  const showToc = ref(true);
  const sidebarCategories = ref<SidebarCategory[]>(
    applyStoredVisibility(browserStorage.getJsonWithFallback(SIDEBAR_CONFIG_KEY, LEGACY_SIDEBAR_CONFIG_KEY)),
  );

  function toggleNav(): void {
    isNavCollapsed.value = !isNavCollapsed.value;
  }

  function setPreviewDevice(device: PreviewDevice): void {
    previewDevice.value = device;
  }

  function setEditorFullWidth(value: boolean): void {
    isEditorFullWidth.value = value;
    browserStorage.setJson(EDITOR_FULL_WIDTH_KEY, value);
  }

  function toggleEditorFullWidth(): void {
    setEditorFullWidth(!isEditorFullWidth.value);
  }

  function togglePresentationMode(): void {
    isPresentationMode.value = !isPresentationMode.value;
  }

  function toggleDevicePreviewMode(): void {
    isDevicePreviewMode.value = !isDevicePreviewMode.value;
  }

  function setPresentationMode(on: boolean): void {
    isPresentationMode.value = on;
  }

  function setDevicePreviewMode(on: boolean): void {
    isDevicePreviewMode.value = on;
  }

  function setSettingsOpen(open: boolean): void {
    isSettingsOpen.value = open;
  }

  function setVaultMenuOpen(open: boolean): void {
    isVaultMenuOpen.value = open;
  }

  function saveSidebar(categories: SidebarCategory[]): void {
    sidebarCategories.value = categories;
    browserStorage.setJson(SIDEBAR_CONFIG_KEY, categories);
  }

  function setCategoryVisible(id: string, visible: boolean): void {
    saveSidebar(sidebarCategories.value.map((c) => (c.id === id ? { ...c, visible } : c)));
  }

  function setCategoryOrder(ids: readonly string[]): void {
    saveSidebar(reorderCategories(sidebarCategories.value, ids));
  }

  return {
    isNavCollapsed,
    isSettingsOpen,
    isVaultMenuOpen,
    isPresentationMode,
    isDevicePreviewMode,
    isEditorFullWidth,
    previewDevice,
    showToc,
    sidebarCategories,
    toggleNav,
    setPreviewDevice,
    toggleEditorFullWidth,
    setEditorFullWidth,
    togglePresentationMode,
    toggleDevicePreviewMode,
    setPresentationMode,
    setDevicePreviewMode,
    setSettingsOpen,
    setVaultMenuOpen,
    setCategoryVisible,
    setCategoryOrder,
  };
});
