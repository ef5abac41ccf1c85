// @vitest-environment happy-dom
// The callout as a user recolours and removes it: its icon follows the
// colour, removing it takes its blocks along and undo brings them back; a
// colour the app does not know draws as the default.
import { afterEach, describe, expect, it } from 'vitest';
import { unmountAll } from '../../../shell/testing/pageMount';
import { mountBlockEditor, settle } from '../testing/blockEditor';

const testId = (root: ParentNode, id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const callout = (color: string) => ({ type: 'callout', attrs: { color }, content: [{ type: 'paragraph', content: [{ type: 'text', text: 'Rotate the keys' }] }] });
const iconPath = (root: HTMLElement) => root.querySelector('.callout-icon')?.innerHTML;

afterEach(() => unmountAll());

describe('a callout', () => {
  it('takes the colour chosen, with its icon, and is removed with its content until undone', async () => {
    const { editor, root } = await mountBlockEditor([callout('blue'), { type: 'paragraph', content: [{ type: 'text', text: 'after' }] }]);
    const infoIcon = iconPath(root);
    testId(root, 'callout-color-red')!.click();
    await settle();
    expect(editor.state.doc.firstChild!.attrs.color).toBe('red');
    expect(testId(root, 'callout')!.dataset.color).toBe('red');
    expect(testId(root, 'callout-color-red')!.getAttribute('aria-pressed')).toBe('true');
    expect(iconPath(root)).not.toBe(infoIcon);

    testId(root, 'callout-delete')!.click();
    await settle();
    expect(editor.getText()).toBe('after');
    editor.commands.undo();
    await settle();
    expect(editor.state.doc.firstChild!.type.name).toBe('callout');
    expect(editor.state.doc.firstChild!.textContent).toBe('Rotate the keys');
  });

  it('draws a colour it does not know as the information callout, and offers no controls read-only', async () => {
    const { root } = await mountBlockEditor([callout('blue'), callout('purple')], { editable: false });
    const [known, unknown] = [...root.querySelectorAll('.callout-icon')].map((icon) => icon.innerHTML);
    expect(unknown).toBe(known);
    expect(root.querySelector('.callout-controls')).toBeNull();
  });
});
