import { describe, expect, it } from 'vitest';
import { normalizeViewConfig } from '../../files/treeSort';
import { editorPageMessages } from './editorPageMessages';
import { emptyTrashQuestion, viewOptions } from './viewOptions';

/** Looks a dotted key up in one language of the page catalogue. */
const translator = (language: keyof typeof editorPageMessages) => (key: string) => {
  const value = key.split('.').reduce<unknown>((at, part) => (at as Record<string, unknown>)?.[part], editorPageMessages[language]);
  if (typeof value !== 'string') throw new Error(`missing text ${language} ${key}`);
  return value;
};

describe('view options menu', () => {
  it.each([
    [{ sortMode: 'manual', foldersFirst: true }, 'sort-manual'],
    [{ sortMode: 'name', foldersFirst: false }, 'sort-name'],
    [{ sortMode: 'updatedAt', foldersFirst: true }, 'sort-updatedAt'],
    [{ sortMode: 'type', foldersFirst: true }, 'sort-type'],
    [{ sortMode: 'size', foldersFirst: 'yes' }, 'sort-manual'],
  ])('checks exactly the current sort mode of %o', (stored, checkedId) => {
    const config = normalizeViewConfig(stored);
    const { sort, foldersFirst } = viewOptions(config);
    expect(sort.filter((option) => option.checked).map((option) => option.id)).toEqual([checkedId]);
    expect(foldersFirst.checked).toBe(config.foldersFirst);
  });

  it('each item changes the setting it shows, and folders first flips back and forth', () => {
    const start = normalizeViewConfig({ sortMode: 'manual', foldersFirst: true });
    for (const option of viewOptions(start).sort) {
      const next = normalizeViewConfig({ ...start, ...option.change });
      expect(viewOptions(next).sort.find((other) => other.checked)?.id).toBe(option.id);
      expect(next.foldersFirst).toBe(true);
    }
    const off = normalizeViewConfig({ ...start, ...viewOptions(start).foldersFirst.change });
    expect(off).toEqual({ sortMode: 'manual', foldersFirst: false });
    expect(normalizeViewConfig({ ...off, ...viewOptions(off).foldersFirst.change })).toEqual(start);
  });

  it.each(['zh-CN', 'en-US'] as const)('has every label and the danger-toned empty-trash question in %s', (language) => {
    const t = translator(language);
    const { sort, foldersFirst } = viewOptions(normalizeViewConfig({}));
    for (const option of [...sort, foldersFirst]) expect(t(option.labelKey)).not.toBe('');
    const question = emptyTrashQuestion(t);
    expect(question.tone).toBe('danger');
    expect(question.message).toBe(t('editorPage.emptyTrashConfirm'));
  });
});
