// A drawing's strokes as stored, and the ones that may be drawn: a path of
// move-to and line-to commands only, a plain colour and a width of 1 to 10.
// Anything else in a document (pasted, synced, hand-edited) is not drawn.

export interface PaperStroke {
  d: string;
  color: string;
  size: number;
}

export const MIN_STROKE = 1;
export const MAX_STROKE = 10;
export const DEFAULT_STROKE = 3;
export const DEFAULT_COLOR = '#000000';
/** Longer paths are not drawn: one stroke never holds more than this many characters. */
export const MAX_PATH_LENGTH = 200_000;

const NUMBER = '-?\\d+(?:\\.\\d+)?';
const PATH = new RegExp(`^M ?${NUMBER} ${NUMBER}(?: L ?${NUMBER} ${NUMBER})*$`);
const COLOR = /^(#[0-9a-f]{3}|#[0-9a-f]{6}|#[0-9a-f]{8}|[a-z]{3,20})$/i;

export function isDrawablePath(d: unknown): d is string {
  return typeof d === 'string' && d.length <= MAX_PATH_LENGTH && PATH.test(d);
}

export function isDrawableColor(color: unknown): color is string {
  return typeof color === 'string' && COLOR.test(color);
}

export function clampStrokeWidth(size: unknown): number {
  const value = Number(size);
  if (!Number.isFinite(value)) return DEFAULT_STROKE;
  return Math.min(MAX_STROKE, Math.max(MIN_STROKE, value));
}

/** The strokes of `lines` that may be drawn, with their widths kept in range. */
export function drawableStrokes(lines: unknown): PaperStroke[] {
  if (!Array.isArray(lines)) return [];
  const strokes: PaperStroke[] = [];
  for (const line of lines as Partial<PaperStroke>[]) {
    if (line && isDrawablePath(line.d) && isDrawableColor(line.color)) strokes.push({ d: line.d, color: line.color, size: clampStrokeWidth(line.size) });
  }
  return strokes;
}

const round = (value: number) => Math.round(value * 10) / 10;

export function moveTo(x: number, y: number): string {
  return `M ${round(x)} ${round(y)}`;
}

export function lineTo(path: string, x: number, y: number): string {
  return `${path} L ${round(x)} ${round(y)}`;
}
