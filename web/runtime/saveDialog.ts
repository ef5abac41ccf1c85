// The host ends an export whose save dialog the user closed with this error
// text; any other error is a failure to report.
export const SAVE_DIALOG_CANCELED = 'Save dialog canceled';

/** Whether an export failed only because the user closed its save dialog. */
export function isSaveDialogCanceled(error: unknown): boolean {
  return error instanceof Error && error.message === SAVE_DIALOG_CANCELED;
}
