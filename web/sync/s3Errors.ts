// Failed S3 command results as errors, and how screens put them into words.
import type { S3Diagnosis } from '../runtime/hostTypes';

export class S3DiagnosticError extends Error {
  readonly detail?: string;
  readonly hint?: string;
  readonly errorCode?: string;
  readonly suspectFields: string[];

  constructor(result: Partial<S3Diagnosis>, defaultMessage: string) {
    super(result.message || defaultMessage);
    this.name = 'S3DiagnosticError';
    this.detail = result.detail;
    this.hint = result.hint;
    this.errorCode = result.errorCode;
    this.suspectFields = result.suspectFields ?? [];
  }
}

const SUSPECT_FIELD_LABELS: Readonly<Record<string, string>> = {
  endpoint: 'Endpoint',
  region: 'Region',
  accessKeyId: 'Access Key ID',
  secretAccessKey: 'Secret Access Key',
  bucket: 'Bucket Name',
};

/** Labels of the named profile fields; a name without a label is shown as it is. */
export function suspectFieldLabels(fields: readonly string[]): string {
  return fields.map((field) => SUSPECT_FIELD_LABELS[field] ?? field).join('、');
}

/** Message (or the fallback), hint, detail and the fields to check, one line each where there is text. */
export function s3ErrorText(error: unknown, fallbackMessage: string): string {
  const message = error instanceof Error ? error.message : typeof error === 'string' ? error : '';
  const diagnosis = error instanceof S3DiagnosticError ? error : null;
  const fields = diagnosis?.suspectFields.length ? `重点检查：${suspectFieldLabels(diagnosis.suspectFields)}` : '';
  return [message || fallbackMessage, diagnosis?.hint, diagnosis?.detail, fields].filter(Boolean).join('\n');
}
