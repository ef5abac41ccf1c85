import { describe, expect, it } from 'vitest';
import { isSaveDialogCanceled, SAVE_DIALOG_CANCELED } from './saveDialog';

describe('a closed save dialog', () => {
  it.each([
    [new Error(SAVE_DIALOG_CANCELED), true],
    // The system's own text for a failed write may say "canceled": that is a failure to report.
    [new Error('Operation canceled'), false],
    [new Error('Permission denied'), false],
    [SAVE_DIALOG_CANCELED, false],
  ])('%s is a closed dialog: %s', (error, closed) => {
    expect(isSaveDialogCanceled(error)).toBe(closed);
  });
});
