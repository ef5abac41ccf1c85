// @vitest-environment happy-dom
import { createPinia, setActivePinia } from 'pinia';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { DIARIES, FAVORITES, NOTES, RECENT, SNIPPETS, TRASH } from '../files/fileNodes';
import { reorderCategories, useUiStore, type SidebarCategory } from './uiStore';

const DEFAULT_ORDER = [NOTES, SNIPPETS, DIARIES, RECENT, FAVORITES, TRASH];

beforeEach(() => setActivePinia(createPinia()));
afterEach(() => localStorage.clear());

const order = (categories: SidebarCategory[]) => categories.map((c) => c.id);
const hidden = (categories: SidebarCategory[]) => categories.filter((c) => !c.visible).map((c) => c.id);

describe('ui store defaults and persisted flags', () => {
  it('starts with every flag off, the desktop preview, the table of contents and six visible entries', () => {
    const ui = useUiStore();
    expect(ui.$state).toMatchObject({
      isNavCollapsed: false,
      isSettingsOpen: false,
      isVaultMenuOpen: false,
      isPresentationMode: false,
      isDevicePreviewMode: false,
      isEditorFullWidth: false,
      previewDevice: 'desktop',
      showToc: true,
    });
    expect(order(ui.sidebarCategories)).toEqual(DEFAULT_ORDER);
    expect(hidden(ui.sidebarCategories)).toEqual([]);
  });

  it('writes the editor width as a JSON boolean and reads it back in a new store', () => {
    useUiStore().toggleEditorFullWidth();
    expect(localStorage.getItem('zarel_editor_full_width')).toBe('true');
    setActivePinia(createPinia());
    expect(useUiStore().isEditorFullWidth).toBe(true);
    useUiStore().setEditorFullWidth(false);
    expect(localStorage.getItem('zarel_editor_full_width')).toBe('false');
  });

  it.each([
    ['current key', 'zarel_editor_full_width', 'true', true],
    ['legacy key', 'kesti_editor_full_width', 'true', true],
    ['a string that is not a boolean', 'zarel_editor_full_width', '"yes"', false],
    ['unparsable text', 'zarel_editor_full_width', '{', false],
  ])('reads the editor width from the %s', (_case, key, stored, expected) => {
    localStorage.setItem(key, stored);
    expect(useUiStore().isEditorFullWidth).toBe(expected);
  });

  it('prefers the current editor width key over the legacy one and copies a legacy value forward', () => {
    localStorage.setItem('zarel_editor_full_width', 'false');
    localStorage.setItem('kesti_editor_full_width', 'true');
    expect(useUiStore().isEditorFullWidth).toBe(false);

    localStorage.clear();
    setActivePinia(createPinia());
    localStorage.setItem('kesti_sidebar_config', JSON.stringify([{ id: TRASH, visible: false }]));
    expect(hidden(useUiStore().sidebarCategories)).toEqual([TRASH]);
    expect(JSON.parse(localStorage.getItem('zarel_sidebar_config')!)).toEqual([{ id: TRASH, visible: false }]);
  });

  it('applies only the visible flags of known ids from a stored sidebar, never its order or strangers', () => {
    localStorage.setItem(
      'zarel_sidebar_config',
      JSON.stringify([
        { id: TRASH, visible: false },
        { id: 'stranger', visible: false },
        { id: RECENT, visible: 'no' },
        null,
        { id: NOTES, visible: false },
      ]),
    );
    const ui = useUiStore();
    expect(order(ui.sidebarCategories)).toEqual(DEFAULT_ORDER);
    expect(hidden(ui.sidebarCategories)).toEqual([NOTES, TRASH]);
  });

  it.each([['not a list', '{"id":"root_notes"}'], ['broken JSON', '[{']])(
    'falls back to the default sidebar when the stored one is %s',
    (_case, stored) => {
      localStorage.setItem('zarel_sidebar_config', stored);
      expect(useUiStore().sidebarCategories).toEqual(DEFAULT_ORDER.map((id) => ({ id, visible: true })));
    },
  );

  it('saves visibility and order on every change, and a new store reads the flags back', () => {
    const ui = useUiStore();
    ui.setCategoryVisible(SNIPPETS, false);
    ui.setCategoryOrder([TRASH]);
    expect(JSON.parse(localStorage.getItem('zarel_sidebar_config')!)).toEqual([
      { id: TRASH, visible: true },
      { id: NOTES, visible: true },
      { id: SNIPPETS, visible: false },
      { id: DIARIES, visible: true },
      { id: RECENT, visible: true },
      { id: FAVORITES, visible: true },
    ]);
    setActivePinia(createPinia());
    expect(hidden(useUiStore().sidebarCategories)).toEqual([SNIPPETS]);
  });
});

describe('sidebar order', () => {
  const start = DEFAULT_ORDER.map((id) => ({ id, visible: id !== DIARIES }));

  it.each<[string, string[], string[]]>([
    ['no ids keeps the order', [], DEFAULT_ORDER],
    ['the full list reversed', [...DEFAULT_ORDER].reverse(), [...DEFAULT_ORDER].reverse()],
    ['named ones first, the rest keep their order', [FAVORITES, NOTES], [FAVORITES, NOTES, SNIPPETS, DIARIES, RECENT, TRASH]],
    ['an unknown id is added where named', [RECENT, 'custom'], [RECENT, 'custom', NOTES, SNIPPETS, DIARIES, FAVORITES, TRASH]],
    ['a repeated id counts once', [TRASH, TRASH, NOTES], [TRASH, NOTES, SNIPPETS, DIARIES, RECENT, FAVORITES]],
  ])('%s', (_case, ids, expected) => {
    expect(order(reorderCategories(start, ids))).toEqual(expected);
  });

  it('keeps visibility through a reorder and adds unknown ids as visible', () => {
    const result = reorderCategories(start, ['custom', DIARIES]);
    expect(result.slice(0, 2)).toEqual([
      { id: 'custom', visible: true },
      { id: DIARIES, visible: false },
    ]);
  });
});

describe('ui store toggles', () => {
  it('flips each toggle and sets each setter', () => {
    const ui = useUiStore();
    ui.toggleNav();
    ui.togglePresentationMode();
    ui.toggleDevicePreviewMode();
    ui.setSettingsOpen(true);
    ui.setVaultMenuOpen(true);
    ui.setPreviewDevice('mobile');
    expect(ui.$state).toMatchObject({
      isNavCollapsed: true,
      isPresentationMode: true,
      isDevicePreviewMode: true,
      isSettingsOpen: true,
      isVaultMenuOpen: true,
      previewDevice: 'mobile',
    });
    ui.toggleNav();
    expect(ui.isNavCollapsed).toBe(false);
  });

  it('sets the preview and presentation flags to the value given, not the opposite of the current one', () => {
    const ui = useUiStore();
    ui.setPresentationMode(true);
    ui.setPresentationMode(true);
    ui.setDevicePreviewMode(false);
    expect([ui.isPresentationMode, ui.isDevicePreviewMode]).toEqual([true, false]);
    ui.setPresentationMode(false);
    ui.setDevicePreviewMode(true);
    ui.setDevicePreviewMode(true);
    expect([ui.isPresentationMode, ui.isDevicePreviewMode]).toEqual([false, true]);
  });
});
