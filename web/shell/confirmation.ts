// One confirmation at a time, answered by the dialog the root view shows.
import { shallowRef } from 'vue';

export type ConfirmationTone = 'default' | 'danger';

export interface ConfirmationRequest {
  title: string;
  message: string;
  confirmLabel: string;
  cancelLabel: string;
  tone: ConfirmationTone;
}

export type ConfirmationInput = string | (Partial<ConfirmationRequest> & { message: string });

/** Catalogue keys of the texts a request leaves out, so they follow the interface language. */
export const CONFIRMATION_DEFAULT_KEYS = {
  title: 'confirm.title',
  confirmLabel: 'confirm.ok',
  cancelLabel: 'confirm.cancel',
} as const;

interface PendingConfirmation {
  input: ConfirmationInput;
  answer: (confirmed: boolean) => void;
}

export const pendingConfirmation = shallowRef<PendingConfirmation | null>(null);

export function completeConfirmation(input: ConfirmationInput, translate: (key: string) => string): ConfirmationRequest {
  const fields = typeof input === 'string' ? { message: input } : input;
  return {
    title: fields.title || translate(CONFIRMATION_DEFAULT_KEYS.title),
    message: fields.message,
    confirmLabel: fields.confirmLabel || translate(CONFIRMATION_DEFAULT_KEYS.confirmLabel),
    cancelLabel: fields.cancelLabel || translate(CONFIRMATION_DEFAULT_KEYS.cancelLabel),
    tone: fields.tone === 'danger' ? 'danger' : 'default',
  };
}

/** Resolves true when accepted, false when cancelled, closed or replaced by a newer confirmation. */
export function confirm(input: ConfirmationInput): Promise<boolean> {
  pendingConfirmation.value?.answer(false);
  return new Promise((resolve) => {
    const pending: PendingConfirmation = {
      input,
      answer: (confirmed) => {
        if (pendingConfirmation.value === pending) pendingConfirmation.value = null;
        resolve(confirmed);
      },
    };
    pendingConfirmation.value = pending;
  });
}

export function accept(): void {
  pendingConfirmation.value?.answer(true);
}

export function cancel(): void {
  pendingConfirmation.value?.answer(false);
}
