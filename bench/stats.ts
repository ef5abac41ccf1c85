// What every benchmark prints: medians of repeated runs, as aligned rows.

/** The middle value of the runs (the mean of the two middle ones for an even count); NaN for none. */
export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  const upper = sorted[middle] ?? NaN;
  return sorted.length % 2 ? upper : ((sorted[middle - 1] ?? NaN) + upper) / 2;
}

/** One line of figures: the label padded to `width`, then the value. */
export function printRow(label: string, value: string, width: number): void {
  console.log(`${label.padEnd(width)} ${value}`);
}
