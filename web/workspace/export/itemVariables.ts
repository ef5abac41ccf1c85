// An item's values as environment variables: the module prefix and the
// field key in upper snake case, for every text, number or boolean value.
import { isRecord, type FieldSource } from '../model/fieldValues';
import { envName, freeName } from './envFormat';

export const MODULE_PREFIXES: Record<string, string> = {
  database: 'DB',
  server: 'SSH',
  apikey: 'API',
  aiprovider: 'AI',
  website: 'WEBSITE',
  panel: 'PANEL',
  account: 'ACCOUNT',
  platform: 'PLATFORM',
  devaccess: 'DEV',
};

export function modulePrefix(type: unknown): string {
  return (typeof type === 'string' && MODULE_PREFIXES[type]) || 'CONFIG';
}

export interface EnvVariable {
  name: string;
  value: string | number | boolean;
}

function exportable(value: unknown): value is string | number | boolean {
  if (typeof value === 'string') return value.trim() !== '';
  return typeof value === 'boolean' || (typeof value === 'number' && Number.isFinite(value));
}

/**
 * The item's variables: each non-empty text, number or boolean field, then
 * each `metadata` entry, each name used once ("api-key" and "apiKey" give
 * API_API_KEY and API_API_KEY_2, two Chinese keys API_VALUE and API_VALUE_2).
 */
export function itemVariables(item: FieldSource & { type?: unknown }): EnvVariable[] {
  const prefix = modulePrefix(item.type);
  const fields = isRecord(item.fields) ? item.fields : {};
  const variables: EnvVariable[] = [];
  const taken = new Set<string>();
  const add = (key: string, value: string | number | boolean) => {
    const name = freeName(envName(prefix, key), taken);
    taken.add(name);
    variables.push({ name, value });
  };
  for (const [key, value] of Object.entries(fields)) {
    if (key === 'metadata' && isRecord(value)) {
      for (const [metaKey, metaValue] of Object.entries(value)) if (exportable(metaValue)) add(metaKey, metaValue);
    } else if (exportable(value)) {
      add(key, value);
    }
  }
  return variables;
}
