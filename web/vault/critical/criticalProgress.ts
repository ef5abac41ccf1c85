import type { CriticalProgress } from './criticalOperation';

const isNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The overlay's percentage: from the file counts, else the given percent, else 5; kept within 5–100. */
export function overlayPercent(progress: CriticalProgress | undefined): number {
  let percent = 5;
  if (progress && isNumber(progress.total) && progress.total > 0 && isNumber(progress.current)) {
    percent = Math.round((progress.current / progress.total) * 100);
  } else if (progress && isNumber(progress.percent)) {
    percent = Math.round(progress.percent);
  }
  return Math.min(100, Math.max(5, percent));
}

/** The processed count, capped at the total; null when the counts are not known. */
export function overlayCount(progress: CriticalProgress | undefined): { current: number; total: number } | null {
  if (!progress || !isNumber(progress.total) || !isNumber(progress.current)) return null;
  return { current: Math.min(progress.current, progress.total), total: progress.total };
}
