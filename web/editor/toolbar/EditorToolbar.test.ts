// @vitest-environment happy-dom
import type { Editor } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { mountInPage, unmountAll } from '../../shell/testing/pageMount';
import { createEditingEditor, paragraph as p } from '../testing/editingEditor';
import EditorToolbar from './EditorToolbar.vue';

let editor: Editor;
afterEach(() => {
  unmountAll();
  editor?.destroy();
});

const frame = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));

/** Insertions a table may not hold, and what stays usable there. */
const BLOCKED_IN_TABLE = [
  'tool-headings',
  'tool-lists',
  'tool-blockquote',
  'tool-callout',
  'tool-code-block',
  'tool-horizontal-rule',
  'tool-math',
  'tool-image',
  'tool-drawing',
  'tool-secret-block',
  'tool-link-card',
  'tool-presets',
  'tool-table',
];
const USABLE_IN_TABLE = ['tool-bold', 'tool-text-color', 'tool-alignment', 'tool-delete-table'];

describe('the editor toolbar', () => {
  it('disables what a table cannot hold while the cursor is in one, and enables it again outside', async () => {
    editor = createEditingEditor([p('outside'), { type: 'table', content: [{ type: 'tableRow', content: [{ type: 'tableCell', content: [p('inside')] }] }] }]);
    const { root } = await mountInPage(EditorToolbar, { editor, focusMode: false });
    const disabled = (ids: string[]) => ids.filter((id) => root.querySelector<HTMLButtonElement>(`[data-testid="${id}"]`)!.disabled);

    editor.commands.setTextSelection(3);
    await frame();
    expect(disabled(BLOCKED_IN_TABLE)).toEqual([]);
    expect(disabled(['tool-delete-table'])).toEqual(['tool-delete-table']);

    editor.commands.setTextSelection(14);
    await frame();
    expect(disabled(BLOCKED_IN_TABLE)).toEqual(BLOCKED_IN_TABLE);
    expect(disabled(USABLE_IN_TABLE)).toEqual([]);
  });

  it('names every button in its tooltip and for assistive technology, with the shortcut where there is one', async () => {
    editor = createEditingEditor([p('text')]);
    const { root } = await mountInPage(EditorToolbar, { editor, focusMode: false });
    const unnamed = [...root.querySelectorAll('button')].filter((button) => !button.title || button.title !== button.getAttribute('aria-label'));
    expect(unnamed.map((button) => button.dataset.testid)).toEqual([]);
    expect(root.querySelector('[data-testid=tool-bold]')!.getAttribute('title')).toBe('加粗 (Ctrl+B)');
    expect(root.querySelector('[data-testid=tool-undo]')!.getAttribute('title')).toBe('撤销 (Ctrl+Z)');
  });
});
