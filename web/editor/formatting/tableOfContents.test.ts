import { describe, expect, it } from 'vitest';
import { editorSchema } from '../extensions';
import { tocEntries, tocNumbers } from './tableOfContents';

describe('the table of contents', () => {
  it.each([
    [[1, 2, 2, 1], ['1', '1.1', '1.2', '2']],
    [[2, 3, 3, 2], ['1', '1.1', '1.2', '2']],
    [[1, 3, 2], ['1', '1.1', '1.2']],
    [[3, 1, 2], ['1', '2', '2.1']],
  ])('numbers levels %j as %j', (levels, numbers) => {
    expect(tocNumbers(levels)).toEqual(numbers);
  });

  it('lists headings with text only, with their anchors and positions', () => {
    const heading = (level: number, text: string, id: string | null = null) => ({
      type: 'heading',
      attrs: { level, id, 'data-toc-id': id },
      content: text ? [{ type: 'text', text }] : [],
    });
    const doc = editorSchema().nodeFromJSON({
      type: 'doc',
      content: [heading(1, 'Intro', 'a'), { type: 'paragraph' }, heading(2, ''), heading(2, 'Details', 'b')],
    });
    expect(tocEntries(doc)).toEqual([
      { id: 'a', pos: 0, level: 1, number: '1', text: 'Intro' },
      { id: 'b', pos: 11, level: 2, number: '1.1', text: 'Details' },
    ]);
  });
});
