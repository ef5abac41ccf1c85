// @vitest-environment happy-dom
// The formula as a user edits it: the text area writes the formula as typed,
// Enter makes a new line in the formula and never reaches the document, a
// blank formula keeps its editor open; a formula that fails or asks for
// untrusted commands shows no link and no markup of its own.
import { afterEach, describe, expect, it } from 'vitest';
import { changeField, unmountAll } from '../../../shell/testing/pageMount';
import { mountBlockEditor, settle } from '../testing/blockEditor';
import { loadTypesetter } from './typeset';

const testId = (root: ParentNode, id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const formula = (latex: string) => ({ type: 'mathBlock', attrs: { latex } });

async function mountFormulas(latex: string[], editable = true) {
  await loadTypesetter();
  const mounted = await mountBlockEditor(latex.map(formula), { editable });
  await settle();
  return mounted;
}

afterEach(() => unmountAll());

describe('a formula', () => {
  it('writes what is typed, keeps Enter to itself, and stays open while blank', async () => {
    const { editor, root } = await mountFormulas(['x']);
    testId(root, 'math-block-rendering')!.click();
    await settle();
    const area = testId(root, 'math-block-input') as HTMLTextAreaElement;
    await changeField(root, 'math-block-input', '\\frac{1}{2}');
    expect(editor.state.doc.firstChild!.attrs.latex).toBe('\\frac{1}{2}');
    expect(testId(root, 'math-block-rendering')!.querySelector('.katex')).not.toBeNull();

    const blocks = editor.state.doc.childCount;
    area.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    await settle();
    expect(editor.state.doc.childCount).toBe(blocks);

    await changeField(root, 'math-block-input', '   ');
    area.dispatchEvent(new FocusEvent('blur'));
    await settle();
    expect(testId(root, 'math-block-input')).not.toBeNull();
    await changeField(root, 'math-block-input', 'y');
    testId(root, 'math-block-input')!.dispatchEvent(new FocusEvent('blur'));
    await settle();
    expect(testId(root, 'math-block-input')).toBeNull();
  });

  it('says the formula is invalid, and typesets no link or style a formula asks for', async () => {
    const { root } = await mountFormulas(['\\frac{1}{', '\\href{javascript:alert(1)}{x} \\htmlStyle{color:red}{y}'], false);
    const [broken, hostile] = [...root.querySelectorAll<HTMLElement>('[data-testid=math-block]')];
    expect(testId(broken!, 'math-block-error')?.textContent).toBe('公式无效');
    expect(hostile!.querySelector('a, [href], [style*="color:red"]')).toBeNull();
    expect(testId(hostile!, 'math-block-input')).toBeNull();
    testId(hostile!, 'math-block-rendering')!.click();
    await settle();
    // Read-only: no editor opens.
    expect(testId(hostile!, 'math-block-input')).toBeNull();
  });
});
