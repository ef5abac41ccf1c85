// Secret values reach the clipboard only through this, on the user's explicit copy.
import { copyText } from '../../../workspace/views/clipboard';

export function copySecret(text: string): Promise<void> {
  return copyText(text);
}
