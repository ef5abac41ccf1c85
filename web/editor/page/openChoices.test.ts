import { describe, expect, it } from 'vitest';
import { createOpenChoices } from './openChoices';

/** A wait that ends when the test says so. */
function gate() {
  let open!: () => void;
  const passed = new Promise<void>((resolve) => (open = resolve));
  return { passed, open };
}

describe('overlapping requests to open a document', () => {
  it('lets the latest request win when an earlier one is still waiting', async () => {
    const choices = createOpenChoices();
    const opened: string[] = [];
    const slow = gate();
    const first = choices.request(() => slow.passed, async () => void opened.push('first document'), true);
    const second = choices.request(async () => {}, async () => void opened.push('clicked document'));
    await second;
    slow.open();
    await first;
    expect(opened).toEqual(['clicked document']);
  });

  it('makes no automatic choice while a request is on its way', async () => {
    const choices = createOpenChoices();
    const opened: string[] = [];
    const saving = gate();
    const clicked = choices.request(() => saving.passed, async () => void opened.push('clicked document'));
    await choices.request(async () => {}, async () => void opened.push('first document'), true);
    saving.open();
    await clicked;
    expect(opened).toEqual(['clicked document']);
    // Once nothing is underway the page may choose again.
    await choices.request(async () => {}, async () => void opened.push('first document'), true);
    expect(opened).toEqual(['clicked document', 'first document']);
  });

  it('lets the page follow a second view while it still opens the first', async () => {
    const choices = createOpenChoices();
    const opened: string[] = [];
    const saving = gate();
    const notes = choices.request(() => saving.passed, async () => void opened.push('first note'), true);
    const snippets = choices.request(async () => {}, async () => void opened.push('first snippet'), true);
    saving.open();
    await Promise.all([notes, snippets]);
    expect(opened).toEqual(['first snippet']);
  });

  it('keeps working after a request fails', async () => {
    const choices = createOpenChoices();
    const opened: string[] = [];
    await expect(choices.request(async () => Promise.reject(new Error('save failed')), async () => void opened.push('x'))).rejects.toThrow('save failed');
    await choices.request(async () => {}, async () => void opened.push('first document'), true);
    expect(opened).toEqual(['first document']);
  });
});
