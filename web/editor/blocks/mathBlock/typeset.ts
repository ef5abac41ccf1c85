// TeX to HTML with the typesetter loaded only once a document shows a formula.
// Whatever a document holds, typesetting is bounded and runs nothing: no
// trusted commands (links, classes, styles from the source), strict parsing,
// limits on sizes and macro expansion, and on the formula's length.
import type { KatexOptions } from 'katex';

export const MAX_LATEX_LENGTH = 20_000;
export const EMPTY_FORMULA = 'E = mc^2';

export const TYPESET_OPTIONS: KatexOptions = {
  displayMode: true,
  output: 'html',
  throwOnError: true,
  strict: 'error',
  trust: false,
  maxSize: 20,
  maxExpand: 1000,
};

type Katex = typeof import('katex').default;
let katex: Promise<Katex> | undefined;

/** The typesetter and its style sheet, fetched on first use. */
export function loadTypesetter(): Promise<Katex> {
  katex ??= Promise.all([import('katex'), import('katex/dist/katex.min.css')]).then(([module]) => module.default);
  return katex;
}

export type TypesetResult = { html: string } | { error: true };

/** The formula as HTML; an empty one shows the default, a failing one gives an error. */
export function typesetWith(typesetter: Katex, latex: string): TypesetResult {
  const source = latex.trim() ? latex : EMPTY_FORMULA;
  if (source.length > MAX_LATEX_LENGTH) return { error: true };
  try {
    return { html: typesetter.renderToString(source, TYPESET_OPTIONS) };
  } catch {
    return { error: true };
  }
}
