// Where the files store keeps its settings and, without a vault, its tree and
// bodies: the host key-value store in the desktop host, local settings in a
// plain browser.
import { browserStorage } from '../runtime/browserStorage';
import { runtimeBridge } from '../runtime/runtimeBridge';

export const EXPANDED_FOLDERS_KEY = 'zarel_file_tree_expanded_folders';
export const LEGACY_EXPANDED_FOLDERS_KEY = 'kesti_file_tree_expanded_folders';
export const RECENTLY_OPENED_KEY = 'zarel_recently_opened';
export const LEGACY_RECENTLY_OPENED_KEY = 'kesti_recently_opened';
export const VIEW_CONFIGS_KEY = 'zarel_file_tree_view_configs';
export const LEGACY_VIEW_CONFIGS_KEY = 'kesti_file_tree_view_configs';
/** The tree when no unlocked vault holds it. */
export const FILES_DATA_KEY = 'filesData';
/** Document bodies in a plain browser without a vault. */
export const CONTENT_KEY_PREFIX = 'content_';

/** Older hosts kept some values as JSON text. */
function parsed(value: unknown): unknown {
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    return null;
  }
}

/**
 * The current key, else the legacy one. The host store's legacy value is not
 * copied forward; local settings copy it as they always do.
 */
export async function readSetting(key: string, legacyKey?: string): Promise<unknown> {
  if (!runtimeBridge.runtime.hasNativeHost) {
    return legacyKey ? browserStorage.getJsonWithFallback(key, legacyKey) : browserStorage.getJson(key);
  }
  const current = parsed(await runtimeBridge.storage.getValue(key));
  if (current !== null && current !== undefined) return current;
  return legacyKey ? parsed(await runtimeBridge.storage.getValue(legacyKey)) : null;
}

export async function writeSetting(key: string, value: unknown): Promise<void> {
  if (runtimeBridge.runtime.hasNativeHost) await runtimeBridge.storage.setValue(key, value);
  else browserStorage.setJson(key, value);
}

export function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
}
