// What an item card shows besides the name: the tone of its status and a
// one-line summary of where it points, never a secret.
import { fieldText, readField } from '../model/fieldValues';
import type { ItemStatus, WorkspaceItem } from '../model/types';

export type StatusTone = 'normal' | 'warning' | 'muted';

/** Expiring, expired and rotation-due items ask for attention; disabled ones step back. */
export function statusTone(status: ItemStatus): StatusTone {
  if (status === 'expiring' || status === 'expired' || status === 'rotation-due') return 'warning';
  return status === 'disabled' ? 'muted' : 'normal';
}

const SUMMARY_KEYS: Record<string, string[]> = {
  website: ['url', 'domain'],
  panel: ['url'],
  account: ['loginUrl', 'username'],
  database: ['hostPort', 'database', 'filePath'],
  server: ['hostPort'],
  apikey: ['provider', 'endpoint', 'clientId'],
  aiprovider: ['provider', 'defaultModel'],
  platform: ['provider', 'consoleUrl', 'bucket'],
  devaccess: ['provider', 'url'],
};

function part(item: WorkspaceItem, key: string): string {
  if (key !== 'hostPort') return fieldText(readField(item, key));
  const host = fieldText(readField(item, 'host'));
  const port = fieldText(readField(item, 'port'));
  return host && port ? `${host}:${port}` : host;
}

/** The item's address parts joined with " · ", from fields that are never secret. */
export function cardSummary(item: WorkspaceItem): string {
  return (SUMMARY_KEYS[item.type] ?? [])
    .map((key) => part(item, key))
    .filter(Boolean)
    .join(' · ');
}
