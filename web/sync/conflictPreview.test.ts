import { describe, expect, it } from 'vitest';
import { previewSides, readableLines } from './conflictPreview';

const p = (text: string) => ({ type: 'paragraph', content: [{ type: 'text', text }] });
const doc = (...blocks: unknown[]) => JSON.stringify({ type: 'doc', content: blocks });

describe('conflict preview', () => {
  it('shows an editor document block by block: headings, list items, quotes and table rows', () => {
    const content = doc(
      { type: 'heading', attrs: { level: 2 }, content: [{ type: 'text', text: 'Title' }] },
      { type: 'bulletList', content: [{ type: 'listItem', content: [p('first')] }] },
      { type: 'blockquote', content: [p('quoted')] },
      { type: 'table', content: [{ type: 'tableRow', content: [{ type: 'tableCell', content: [p('a')] }, { type: 'tableCell', content: [p('b')] }] }] },
      { type: 'horizontalRule' },
    );
    expect(readableLines(content)).toEqual(['## Title', '• first', '> quoted', 'a | b', '[horizontalRule]']);
  });

  it('marks on each side the lines the other side lacks', () => {
    const preview = previewSides(doc(p('same'), p('mine')), doc(p('same'), p('theirs'), p('added')));
    expect(preview.local).toEqual([
      { text: 'same', changed: false },
      { text: 'mine', changed: true },
    ]);
    expect(preview.remote).toEqual([
      { text: 'same', changed: false },
      { text: 'theirs', changed: true },
      { text: 'added', changed: true },
    ]);
  });

  it('shows plain text and a removed side (nothing) as lines', () => {
    expect(previewSides('a\nb\n', '')).toEqual({ local: [{ text: 'a', changed: true }, { text: 'b', changed: true }], remote: [] });
  });
});
