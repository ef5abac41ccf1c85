// One-click copies of an item: the account it signs in with and its secret,
// and the keyboard shortcuts of the workspace page.
import { readField } from '../model/fieldValues';
import { secretValuesOf } from '../model/secretHistory';
import type { WorkspaceItem } from '../model/types';
import { getTemplate } from '../templates/templateCatalogue';

export interface QuickValue {
  /** The field key ("metadata." + key for a provider's value). */
  key: string;
  label: string;
  value: string;
}

/** Fields that name the account an item signs in with, in the order they are tried. */
const ACCOUNT_KEYS = ['username', 'clientId', 'accessKeyId', 'fromEmail'];
const METADATA_ACCOUNT_KEYS = ['appId', 'accessKeyId', 'secretId', 'clientId', 'accountSid', 'corpId', 'appKey', 'mchId'];

function labelOf(item: WorkspaceItem, key: string): string {
  const own = key.startsWith('metadata.') ? key.slice('metadata.'.length) : key;
  return getTemplate(item.templateId)?.fields.find((field) => field.key === own)?.label ?? own;
}

/** The account of the item: its user name, client id, access key id, or a provider's app id; none without one. */
export function quickAccount(item: WorkspaceItem): QuickValue | undefined {
  const metadata = readField(item, 'metadata');
  const candidates: [string, unknown][] = [
    ...ACCOUNT_KEYS.map((key): [string, unknown] => [key, readField(item, key)]),
    ...METADATA_ACCOUNT_KEYS.map((key): [string, unknown] => [`metadata.${key}`, (metadata as Record<string, unknown> | undefined)?.[key]]),
  ];
  const found = candidates.find(([, value]) => typeof value === 'string' && value.trim() !== '');
  return found ? { key: found[0], label: labelOf(item, found[0]), value: String(found[1]).trim() } : undefined;
}

/** The item's secret to copy: the first of its template's secret fields that holds one, else a loose or provider secret. */
export function quickSecret(item: WorkspaceItem): QuickValue | undefined {
  const first = [...secretValuesOf(item)][0];
  return first ? { key: first[0], label: labelOf(item, first[0]), value: first[1] } : undefined;
}

export type WorkspaceShortcut = 'search' | 'add' | 'copySecret' | 'copyAccount';

/**
 * The page's shortcut a key press stands for, outside fields: "/" or Ctrl+F
 * the search, "n" a new item, "c" the secret and "u" the account of the item
 * in focus (or the only one shown).
 */
export function workspaceShortcut(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>): WorkspaceShortcut | null {
  const command = event.ctrlKey || event.metaKey;
  if (event.altKey) return null;
  if (command && !event.shiftKey && event.key.toLowerCase() === 'f') return 'search';
  if (command || event.shiftKey) return null;
  switch (event.key) {
    case '/':
      return 'search';
    case 'n':
      return 'add';
    case 'c':
      return 'copySecret';
    case 'u':
      return 'copyAccount';
    default:
      return null;
  }
}
