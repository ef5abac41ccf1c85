// Copying a secret: through the host's secret copy (marked for clipboard
// managers, cleared after its lifetime), with word of how it went. A revealed
// secret copied or cut with the keyboard or the context menu goes the same
// way, never through the page's own clipboard.
import { useI18n } from 'vue-i18n';
import { copySecret } from '../../../runtime/clipboard';
import type { Logger } from '../../../runtime/logger';
import { notify } from '../../../shell/notifications';

/** The rich-text editor of a view, as a copy or cut of its selection needs it. */
export interface EditorSelection {
  text(): string;
  /** Takes the selection out, after a cut. */
  remove(): void;
}

type TextField = HTMLInputElement | HTMLTextAreaElement;

const isTextField = (target: EventTarget | null): target is TextField => target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;

function fieldSelection(field: TextField): string {
  return field.value.slice(field.selectionStart ?? 0, field.selectionEnd ?? 0);
}

function cutFromField(field: TextField): void {
  if (field.readOnly) return;
  field.setRangeText('', field.selectionStart ?? 0, field.selectionEnd ?? 0, 'end');
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

export function useSecretCopy(logger: Logger) {
  const { t } = useI18n();

  async function copySecretText(text: string): Promise<void> {
    try {
      const copy = await copySecret(text);
      notify.success(t('clipboard.secretCopied', copy.clearAfterSeconds));
    } catch {
      logger.error('Copy failed');
      notify.error(t('editor.copyFailed'));
    }
  }

  /**
   * For the copy and cut events of what shows a secret: the selection goes through the secret
   * copy. A field's selection is read (and cut) here; `editor` gives the selection of the view's
   * own rich-text editor, and anything else is the page's selection.
   */
  function onSecretClipboard(event: ClipboardEvent, editor?: EditorSelection): void {
    const field = isTextField(event.target) ? event.target : null;
    const text = field ? fieldSelection(field) : (editor?.text() ?? window.getSelection()?.toString() ?? '');
    if (!text) return;
    event.preventDefault();
    event.stopPropagation();
    void copySecretText(text);
    if (event.type !== 'cut') return;
    if (field) cutFromField(field);
    else editor?.remove();
  }

  return { copySecretText, onSecretClipboard };
}
