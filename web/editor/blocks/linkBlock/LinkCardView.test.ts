// @vitest-environment happy-dom
// The link card as a user edits and opens it: a bare address is saved whole,
// an address that would run script is refused in the form and never opened,
// also when a document brings it without going through the form.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { runtimeBridge } from '../../../runtime/runtimeBridge';
import { changeField, unmountAll } from '../../../shell/testing/pageMount';
import { mountBlockEditor, settle } from '../testing/blockEditor';

const testId = (root: ParentNode, id: string) => root.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const card = (attrs: Record<string, string> = {}) => ({ type: 'linkBlock', attrs: { title: '', url: '', description: '', ...attrs } });

async function submit(root: HTMLElement): Promise<void> {
  testId(root, 'link-card-form')!.dispatchEvent(new Event('submit', { cancelable: true }));
  await settle();
}

afterEach(() => unmountAll());

describe('a link card', () => {
  it('saves what was typed, trimmed, a bare address as https, and opens it through the host', async () => {
    const opened = vi.spyOn(runtimeBridge.window, 'openUrl').mockResolvedValue();
    const { editor, root } = await mountBlockEditor([card()]);
    expect(testId(root, 'link-card-open')).toBeNull();

    testId(root, 'link-card-body')!.click();
    await settle();
    await changeField(root, 'link-card-title-input', '  Runbook ');
    await changeField(root, 'link-card-url-input', ' example.com/runbook ');
    await changeField(root, 'link-card-description-input', 'When it breaks');
    await submit(root);

    expect(editor.state.doc.firstChild!.attrs).toEqual({ title: 'Runbook', url: 'https://example.com/runbook', description: 'When it breaks' });
    expect(testId(root, 'link-card-form')).toBeNull();
    testId(root, 'link-card-open')!.click();
    expect(opened).toHaveBeenCalledWith('https://example.com/runbook');
  });

  it('refuses an address that would run script, and Cancel keeps what was stored', async () => {
    const { editor, root } = await mountBlockEditor([card({ title: 'Docs', url: 'https://example.com/docs' })]);
    testId(root, 'link-card-edit')!.click();
    await settle();
    await changeField(root, 'link-card-title-input', 'Changed');
    await changeField(root, 'link-card-url-input', 'javascript:alert(1)');
    await submit(root);
    expect(testId(root, 'link-card-error')?.textContent).toBe('只能使用 http、https 或 mailto 地址');
    expect(editor.state.doc.firstChild!.attrs).toMatchObject({ title: 'Docs', url: 'https://example.com/docs' });

    testId(root, 'link-card-cancel')!.click();
    await settle();
    expect(testId(root, 'link-card-form')).toBeNull();
    expect(testId(root, 'link-card-title')?.textContent).toBe('Docs');
    // Opened again, the form shows the stored values, not the refused ones.
    testId(root, 'link-card-edit')!.click();
    await settle();
    expect((testId(root, 'link-card-url-input') as HTMLInputElement).value).toBe('https://example.com/docs');
  });

  it('never offers to open an unsafe address a document holds', async () => {
    const opened = vi.spyOn(runtimeBridge.window, 'openUrl').mockResolvedValue();
    const { root } = await mountBlockEditor([card({ title: 'Trap', url: 'javascript:alert(document.cookie)' })]);
    expect(testId(root, 'link-card-open')).toBeNull();
    expect(root.querySelector('a[href]')).toBeNull();
    expect(opened).not.toHaveBeenCalled();
  });
});
