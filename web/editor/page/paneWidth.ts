// The list pane's width: kept in the host store, and in local settings when
// there is no host or the host store fails.
import { readSetting, writeSetting } from '../../files/filesSettings';
import { browserStorage } from '../../runtime/browserStorage';
import { createLogger } from '../../runtime/logger';
import { clampPaneWidth } from './pageViews';

export const PANE_WIDTH_KEY = 'zarel_editor_list_pane_width';
export const LEGACY_PANE_WIDTH_KEY = 'kesti_editor_list_pane_width';

const logger = createLogger('EditorPage');

export async function loadPaneWidth(): Promise<number> {
  try {
    return clampPaneWidth(await readSetting(PANE_WIDTH_KEY, LEGACY_PANE_WIDTH_KEY));
  } catch (error) {
    logger.warn('Failed to read the list width from the host store', error);
    return clampPaneWidth(browserStorage.getJsonWithFallback(PANE_WIDTH_KEY, LEGACY_PANE_WIDTH_KEY));
  }
}

export async function savePaneWidth(width: number): Promise<void> {
  const value = clampPaneWidth(width);
  try {
    await writeSetting(PANE_WIDTH_KEY, value);
  } catch (error) {
    logger.warn('Failed to keep the list width in the host store', error);
    browserStorage.setJson(PANE_WIDTH_KEY, value);
  }
}
