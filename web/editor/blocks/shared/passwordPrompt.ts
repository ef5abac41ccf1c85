// The one password prompt of the blocks: a title, a hint and a field whose
// answer a block checks itself (verify, unlock); a wrong answer keeps the
// prompt open with the block's own error text.
import { shallowRef } from 'vue';

export interface PasswordQuestion {
  title: string;
  hint: string;
  /** Null when the password is right, else the error text to show. */
  check(password: string): Promise<string | null>;
}

export interface PasswordPrompt {
  /** The open question, or null while the prompt is closed. */
  readonly question: Readonly<{ value: PasswordQuestion | null }>;
  readonly error: Readonly<{ value: string }>;
  readonly busy: Readonly<{ value: boolean }>;
  /** Opens the prompt; resolves true once a password passed the check, false when cancelled. */
  ask(question: PasswordQuestion): Promise<boolean>;
  /** `emptyText` is shown for an empty field, without calling the check. */
  confirm(password: string, emptyText: string): Promise<void>;
  cancel(): void;
}

export function createPasswordPrompt(): PasswordPrompt {
  const question = shallowRef<PasswordQuestion | null>(null);
  const error = shallowRef('');
  const busy = shallowRef(false);
  let answer: ((passed: boolean) => void) | null = null;

  function close(passed: boolean): void {
    const settle = answer;
    answer = null;
    question.value = null;
    error.value = '';
    settle?.(passed);
  }

  return {
    question,
    error,
    busy,
    ask(next) {
      if (answer) close(false);
      error.value = '';
      question.value = next;
      return new Promise((resolve) => (answer = resolve));
    },
    async confirm(password, emptyText) {
      const asked = question.value;
      if (!asked || busy.value) return;
      if (!password) {
        error.value = emptyText;
        return;
      }
      busy.value = true;
      try {
        const problem = await asked.check(password);
        if (question.value !== asked) return;
        if (problem === null) close(true);
        else error.value = problem;
      } finally {
        busy.value = false;
      }
    },
    cancel: () => close(false),
  };
}
