// One confirmation at a time, answered by the dialog the root view shows.
import { shallowRef } from 'vue';

export interface ConfirmationRequest {
  message: string;
  danger: boolean;
  answer: (confirmed: boolean) => void;
}

export const pendingConfirmation = shallowRef<ConfirmationRequest | null>(null);

export function confirmAction(message: string, options: { danger?: boolean } = {}): Promise<boolean> {
  pendingConfirmation.value?.answer(false);
  return new Promise((resolve) => {
    pendingConfirmation.value = {
      message,
      danger: options.danger ?? false,
      answer: (confirmed) => {
        pendingConfirmation.value = null;
        resolve(confirmed);
      },
    };
  });
}
