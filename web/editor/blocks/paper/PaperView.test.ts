// @vitest-environment happy-dom
// The drawing as a user draws on it: a stroke follows the pointer in the
// chosen colour and width, a tap leaves a dot, Clear and undo work on the
// document; strokes a document brings that are not plain paths and colours
// are not drawn.
import { closeHistory } from '@tiptap/pm/history';
import { afterEach, describe, expect, it } from 'vitest';
import { changeField, unmountAll } from '../../../shell/testing/pageMount';
import { mountBlockEditor, settle } from '../testing/blockEditor';

const testId = (root: ParentNode, id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);

/** Pointer events on the canvas at offsets from its corner (the test page has no layout: the corner is 0, 0). */
async function stroke(root: HTMLElement, points: [number, number][]): Promise<void> {
  const canvas = testId(root, 'paper-canvas')!;
  const at = (type: string, [x, y]: [number, number]) => new PointerEvent(type, { clientX: x, clientY: y, button: 0, pointerId: 1, bubbles: true });
  canvas.dispatchEvent(at('pointerdown', points[0]!));
  for (const point of points.slice(1)) canvas.dispatchEvent(at('pointermove', point));
  canvas.dispatchEvent(at('pointerup', points[points.length - 1]!));
  await settle();
}

const lines = (root: HTMLElement) => [...root.querySelectorAll('[data-testid=paper-canvas] path')].map((path) => path.getAttribute('d'));

afterEach(() => unmountAll());

describe('a drawing', () => {
  it('keeps each stroke as drawn, in the chosen colour and width, a tap as a dot; Clear and undo act on the document', async () => {
    const { editor, root } = await mountBlockEditor([{ type: 'paper' }]);
    await changeField(root, 'paper-color', '#d64545');
    await changeField(root, 'paper-width', '7');
    await stroke(root, [[10, 20], [30, 40], [50, 45]]);
    await stroke(root, [[80, 90]]);

    expect(editor.state.doc.firstChild!.attrs.lines).toEqual([
      { d: 'M 10 20 L 10 20 L 30 40 L 50 45', color: '#d64545', size: 7 },
      { d: 'M 80 90 L 80 90', color: '#d64545', size: 7 },
    ]);
    expect(lines(root)).toEqual(['M 10 20 L 10 20 L 30 40 L 50 45', 'M 80 90 L 80 90']);

    // Clear as a step of its own, as it is when the user pauses after drawing.
    editor.view.dispatch(closeHistory(editor.state.tr));
    testId(root, 'paper-clear')!.click();
    await settle();
    expect(editor.state.doc.firstChild!.attrs.lines).toEqual([]);
    editor.commands.undo();
    await settle();
    expect(lines(root)).toHaveLength(2);
  });

  it('draws only plain paths and colours from a document', async () => {
    const { root } = await mountBlockEditor([
      {
        type: 'paper',
        attrs: {
          lines: [
            { d: 'M 1 2 L 3 4', color: 'blue', size: 99 },
            { d: 'M 0 0" onload="alert(1)', color: 'red', size: 2 },
            { d: 'M 0 0 C 1 1 2 2 3 3', color: 'red', size: 2 },
            { d: 'M 5 5 L 6 6', color: 'url(javascript:alert(1))', size: 2 },
          ],
        },
      },
    ]);
    const paths = [...root.querySelectorAll('[data-testid=paper-canvas] path')];
    expect(paths.map((path) => [path.getAttribute('d'), path.getAttribute('stroke'), path.getAttribute('stroke-width')])).toEqual([['M 1 2 L 3 4', 'blue', '10']]);
    expect(root.querySelector('[data-testid=paper-canvas] [onload]')).toBeNull();
  });

  it('is not drawn on in a document opened read-only', async () => {
    const { editor, root } = await mountBlockEditor([{ type: 'paper' }], { editable: false });
    expect(testId(root, 'paper-clear')).toBeNull();
    await stroke(root, [[10, 20], [30, 40]]);
    expect(editor.state.doc.firstChild!.attrs.lines).toEqual([]);
  });
});
