// The colours last chosen from a colour wheel, newest first, for as long as the page lives.
import { reactive } from 'vue';

export const COLOR_HISTORY_LIMIT = 8;

export const colorHistory = reactive<string[]>([]);

export function rememberColor(color: string): void {
  const at = colorHistory.indexOf(color);
  if (at >= 0) colorHistory.splice(at, 1);
  colorHistory.unshift(color);
  colorHistory.splice(COLOR_HISTORY_LIMIT);
}
