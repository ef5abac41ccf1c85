import katex from 'katex';
import { describe, expect, it } from 'vitest';
import { MAX_LATEX_LENGTH, typesetWith } from './typeset';

const html = (latex: string) => {
  const result = typesetWith(katex, latex);
  return 'html' in result ? result.html : null;
};

describe('typesetting a formula', () => {
  it.each([
    ['an ordinary formula', '\\frac{a}{b} + \\sqrt{x^2}', 'mfrac'],
    ['an empty formula, as the default', '   ', '>E<'],
    ['text in Chinese', '\\text{面积} = \\pi r^2', '面积'],
  ])('typesets %s', (_case, latex, expected) => {
    expect(html(latex)).toContain(expected);
  });

  it.each([
    ['raw HTML attributes', '\\htmlClass{evil}{x}'],
    ['an inline style', '\\htmlStyle{position:fixed}{x}'],
    ['a syntax error', '\\frac{a}{'],
    ['non-strict input', 'é'],
    ['a macro that expands without end', '\\def\\a{\\a\\a}\\a'],
    ['a formula longer than the bound', 'x'.repeat(MAX_LATEX_LENGTH + 1)],
  ])('refuses %s', (_case, latex) => {
    expect(typesetWith(katex, latex)).toEqual({ error: true });
  });

  // With trust off, commands that would link, load or style show as plain red text.
  it.each([
    ['a link to script', '\\href{javascript:alert(1)}{x}'],
    ['a URL', '\\url{https://example.com}'],
    ['an included picture', '\\includegraphics{https://example.com/a.png}'],
    ['markup in text', '\\text{<img src=x onerror=alert(1)>}'],
  ])('renders %s without an element that links, loads or runs anything', (_case, latex) => {
    const out = html(latex)!;
    expect(out).not.toMatch(/<(a|img|script|iframe|object)\b|<[^>]*\b(href|src)=/i);
  });

  it('keeps sizes within the bound', () => {
    expect(html('\\rule{100000em}{1em}')).toContain('border-right-width:20em');
  });
});
