// How table cells compare when a row or column is sorted.

/** A number only when the text is the number's own canonical form: "10" and "2.5", not "010", "1e3" or "10.0". */
function canonicalNumber(text: string): number | null {
  if (text === '') return null;
  const value = Number(text);
  return Number.isFinite(value) && String(value) === text ? value : null;
}

const collator = new Intl.Collator();

/**
 * Compares two cell texts, trimmed and lower-cased: numbers by value, other texts by the
 * locale's collation. Numbers come before texts, so the order is total (comparing a number
 * with a text by collation could make "2" < "10" < "1a" < "2" a cycle, and a sort of such a
 * column would give no defined order).
 */
export function compareCellTexts(a: string, b: string): number {
  const left = a.trim().toLowerCase();
  const right = b.trim().toLowerCase();
  const leftNumber = canonicalNumber(left);
  const rightNumber = canonicalNumber(right);
  if (leftNumber !== null && rightNumber !== null) return leftNumber - rightNumber;
  if (leftNumber !== null) return -1;
  if (rightNumber !== null) return 1;
  return collator.compare(left, right);
}

/** The indexes of `texts` in sorted order; equal texts keep their order. */
export function sortedOrder(texts: readonly string[], direction: 'asc' | 'desc'): number[] {
  const sign = direction === 'asc' ? 1 : -1;
  return texts.map((_, index) => index).sort((i, j) => sign * compareCellTexts(texts[i]!, texts[j]!) || i - j);
}
