// @vitest-environment happy-dom
import type { Editor, JSONContent } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { catalogueText } from '../../shell/i18n/catalogueText';
import { createEditingEditor, paragraph as p, press, typeText } from '../testing/editingEditor';
import { formattingMessages } from './formattingMessages';
import { slashMenuItems, SLASH_ITEMS, type SlashItem } from './slashItems';
import { popupOf } from './suggestionPopup';
import { matchMentions, parseMentionId, type MentionCandidate } from './suggestions';

let editor: Editor;
afterEach(() => editor?.destroy());

/** Suggestions ask for their items asynchronously; this lets them arrive. */
const settle = () => new Promise((done) => setTimeout(done, 0));

const translator = (language: 'zh-CN' | 'en-US') => (key: string) => catalogueText(formattingMessages[language], key);
const titles = (items: SlashItem[], language: 'zh-CN' | 'en-US') => items.map((item) => translator(language)(`commands.${item.key}.title`));

describe('filtering the slash menu', () => {
  it.each([
    ['en-US', 'head', ['Heading 1', 'Heading 2', 'Heading 3']],
    ['zh-CN', '列表', ['无序列表', '有序列表', '任务列表']],
    ['en-US', 'TABLE', ['Table']],
    ['en-US', 'nothing like it', []],
  ] as const)('in %s, "%s" keeps %j', (language, query, expected) => {
    expect(titles(slashMenuItems(SLASH_ITEMS, query, translator(language)), language)).toEqual(expected);
  });

  it('keeps every item, in group order, for an empty query', () => {
    const items = slashMenuItems(SLASH_ITEMS, '', translator('en-US'));
    expect(items).toHaveLength(SLASH_ITEMS.length);
    const groups = items.map((item) => item.group);
    expect(groups).toEqual([...groups].sort((a, b) => ['basic', 'text', 'list', 'media', 'advanced', 'other'].indexOf(a) - ['basic', 'text', 'list', 'media', 'advanced', 'other'].indexOf(b)));
  });

  it('keeps at most 20 items', () => {
    const many = Array.from({ length: 30 }, (_, i) => ({ ...SLASH_ITEMS[0]!, key: `k${i}` }));
    expect(slashMenuItems(many, '', (key) => key)).toHaveLength(20);
  });
});

describe('the slash menu in the editor', () => {
  const popup = () => popupOf(editor).value;
  const cell = (text: string): JSONContent => ({ type: 'tableCell', content: [p(text)] });

  it.each([
    ['a quote', { type: 'blockquote', content: [p('x')] }],
    ['a callout', { type: 'callout', attrs: { color: 'blue' }, content: [p('x')] }],
    ['a table', { type: 'table', content: [{ type: 'tableRow', content: [cell('x')] }] }],
    ['a code block', { type: 'codeBlock', attrs: { language: null }, content: [{ type: 'text', text: 'x' }] }],
  ])('opens nothing inside %s', async (_case, block) => {
    editor = createEditingEditor([block as JSONContent]);
    let inside = 0;
    editor.state.doc.descendants((node, pos) => {
      if (node.isText && !inside) inside = pos + 1;
    });
    editor.commands.setTextSelection(inside);
    typeText(editor, ' /');
    await settle();
    expect(popup()).toBeNull();
  });

  it('opens on "/", filters as the query is typed, walks with the keys and runs the chosen item', async () => {
    editor = createEditingEditor([p('')]);
    editor.commands.setTextSelection(1);
    typeText(editor, '/');
    await settle();
    expect(popup()?.kind).toBe('slash');
    expect(popup()?.items).toHaveLength(SLASH_ITEMS.length);
    typeText(editor, 'head');
    await settle();
    expect(titles(popup()!.items as SlashItem[], 'en-US')).toEqual(['Heading 1', 'Heading 2', 'Heading 3']);
    press(editor, 'ArrowUp');
    expect(popup()?.highlighted).toBe(2);
    press(editor, 'ArrowDown');
    press(editor, 'ArrowDown');
    expect(popup()?.highlighted).toBe(1);
    press(editor, 'Enter');
    expect(popup()).toBeNull();
    expect(editor.getJSON().content![0]).toMatchObject({ type: 'heading', attrs: { level: 2 } });
    expect(editor.state.doc.textContent).toBe('');
  });

  it('inserts a 3 × 3 table with a header row from "/table"', async () => {
    editor = createEditingEditor([p('')]);
    editor.commands.setTextSelection(1);
    typeText(editor, '/table');
    await settle();
    press(editor, 'Enter');
    const table = editor.state.doc.child(0);
    expect(table.type.name).toBe('table');
    expect(table.childCount).toBe(3);
    expect(table.child(0).child(0).type.name).toBe('tableHeader');
    expect(table.child(1).child(0).type.name).toBe('tableCell');
  });

  it('closes on Escape and leaves what was typed', async () => {
    editor = createEditingEditor([p('')]);
    editor.commands.setTextSelection(1);
    typeText(editor, '/x');
    await settle();
    expect(popup()?.kind).toBe('slash');
    press(editor, 'Escape');
    expect(popup()).toBeNull();
    expect(editor.state.doc.textContent).toBe('/x');
  });
});

describe('mentions', () => {
  const candidates: MentionCandidate[] = [
    { kind: 'doc', id: 'd1', label: 'Release plan' },
    { kind: 'project', id: 'p1', label: 'Payments' },
    { kind: 'doc', id: 'd2', label: 'The plan, again' },
  ];

  it('suggests labels starting with the query first, then those containing it', () => {
    expect(matchMentions(candidates, 'p').map((c) => c.id)).toEqual(['p1', 'd1', 'd2']);
    expect(matchMentions(candidates, 'PLAN').map((c) => c.id)).toEqual(['d1', 'd2']);
  });

  it('inserts a mention that names the document or project', async () => {
    editor = createEditingEditor([p('')], { mentionCandidates: candidates });
    editor.commands.focus(1);
    typeText(editor, '@pay');
    await settle();
    expect(popupOf(editor).value?.kind).toBe('mention');
    press(editor, 'Enter');
    const mention = editor.getJSON().content![0]!.content![0] as JSONContent;
    expect(mention).toMatchObject({ type: 'mention', attrs: { id: 'project:p1', label: 'Payments' } });
    expect(parseMentionId(mention.attrs!.id)).toEqual({ kind: 'project', id: 'p1' });
    expect(parseMentionId('7')).toBeNull();
  });
});

describe('emoji suggestions', () => {
  it('suggests up to five emoji by shortcode and inserts the chosen one', async () => {
    editor = createEditingEditor([p('')]);
    editor.commands.setTextSelection(1);
    typeText(editor, ':smi');
    await settle();
    const shown = popupOf(editor).value;
    expect(shown?.kind).toBe('emoji');
    expect(shown!.items.length).toBeGreaterThan(0);
    expect(shown!.items.length).toBeLessThanOrEqual(5);
    press(editor, 'Enter');
    expect(editor.getJSON().content![0]!.content![0]!.type).toBe('emoji');
  });
});
