import { describe, expect, it } from 'vitest';
import { drawableStrokes, lineTo, moveTo } from './strokes';

describe('drawing strokes', () => {
  it('builds paths of move-to and line-to commands that it accepts back', () => {
    const d = lineTo(lineTo(moveTo(1.234, 5), 10, -2.06), 3, 4);
    expect(d).toBe('M 1.2 5 L 10 -2.1 L 3 4');
    expect(drawableStrokes([{ d, color: '#ff0000', size: 4 }])).toEqual([{ d, color: '#ff0000', size: 4 }]);
  });

  it.each([
    ['a path with other commands', { d: 'M 0 0 C 1 1 2 2 3 3', color: '#000', size: 3 }],
    ['a path that closes a tag', { d: 'M 0 0"/><script>alert(1)</script>', color: '#000', size: 3 }],
    ['a colour that carries a declaration', { d: 'M 0 0', color: 'red; fill: url(javascript:x)', size: 3 }],
    ['a colour with a function', { d: 'M 0 0', color: 'url(#x)', size: 3 }],
    ['a stroke that is no record', 'M 0 0'],
    ['a path that is not text', { d: 42, color: '#000', size: 3 }],
  ])('does not draw %s', (_case, stroke) => {
    expect(drawableStrokes([stroke])).toEqual([]);
  });

  it('keeps widths within 1 to 10', () => {
    const widths = drawableStrokes([0, 11, 'x', 5.5].map((size) => ({ d: 'M 0 0', color: 'blue', size }))).map((stroke) => stroke.size);
    expect(widths).toEqual([1, 10, 3, 5.5]);
  });

  it('reads a missing or damaged list as no strokes', () => {
    expect(drawableStrokes(null)).toEqual([]);
    expect(drawableStrokes('[]')).toEqual([]);
  });
});
