import { describe, expect, it } from 'vitest';
import { autoLockSummary } from './autoLockSummary';

describe('auto-lock summary', () => {
  it.each([
    [0, 'autoLockNever', undefined],
    [30, 'autoLockSeconds', 30],
    [59, 'autoLockSeconds', 59],
    [60, 'autoLockMinutes', 1],
    [89, 'autoLockMinutes', 1],
    [90, 'autoLockMinutes', 2],
    [3599, 'autoLockMinutes', 60],
    [3600, 'autoLockHours', 1],
    [5400, 'autoLockHours', 2],
  ])('%i seconds reads as %s %s', (seconds, key, count) => {
    const summary = autoLockSummary(seconds);
    expect(summary.key).toBe(`settings.securitySummary.${key}`);
    expect(summary.params?.count).toBe(count);
  });
});
