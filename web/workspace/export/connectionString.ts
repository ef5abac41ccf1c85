// Database connection strings from an item's fields, with the port of the
// database kind when none is given and IPv6 hosts in brackets.
import { fieldText } from '../model/fieldValues';

export const DEFAULT_DATABASE_PORTS: Record<string, number> = {
  mysql: 3306,
  postgresql: 5432,
  mongodb: 27017,
  oracle: 1521,
  sqlserver: 1433,
};

const URL_SCHEMES: Record<string, string> = { mysql: 'mysql', postgresql: 'postgresql', mongodb: 'mongodb', oracle: 'oracle' };

export interface DatabaseFields {
  dbType?: unknown;
  host?: unknown;
  port?: unknown;
  database?: unknown;
  username?: unknown;
  password?: unknown;
}

/** A text built from fields, or the fields that are missing or unusable. */
export type BuiltText = { text: string } | { missing: string[] } | { invalid: string[] };

const HOST_NAME = /^[A-Za-z0-9_](?:[A-Za-z0-9_.-]*[A-Za-z0-9_])?$/;
const IPV6 = /^\[?[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*(?:%[A-Za-z0-9_.-]+)?\]?$/;

/** A host name, IPv4 or IPv6 address as it goes into a URL authority, or null when it is none of these. */
export function urlHost(host: string): string | null {
  if (HOST_NAME.test(host)) return host;
  if (!IPV6.test(host)) return null;
  const bare = host.replace(/^\[|\]$/g, '');
  // The zone of a link-local address is written "%25" inside a URL.
  return `[${bare.replace('%', '%25')}]`;
}

/** The port as a number 1–65535; undefined when empty, null when it is not a port. */
export function portNumber(value: unknown): number | undefined | null {
  const text = fieldText(value);
  if (!text) return undefined;
  const port = Number(text);
  return Number.isInteger(port) && port >= 1 && port <= 65535 ? port : null;
}

/** A value inside a SQL Server connection string: braces around anything that would end or split it. */
function sqlServerValue(value: string): string {
  return /[;{}=]|^\s|\s$/.test(value) ? `{${value.replace(/\}/g, '}}')}}` : value;
}

export function connectionString(fields: DatabaseFields): BuiltText {
  const dbType = fieldText(fields.dbType) || 'mysql';
  const host = fieldText(fields.host);
  const database = fieldText(fields.database);
  const missing = [...(host ? [] : ['host']), ...(database ? [] : ['database'])];
  if (missing.length > 0) return { missing };
  const address = urlHost(host);
  const givenPort = portNumber(fields.port);
  const invalid = [...(address ? [] : ['host']), ...(givenPort === null ? ['port'] : [])];
  if (invalid.length > 0) return { invalid };
  const port = givenPort ?? DEFAULT_DATABASE_PORTS[dbType];
  const hostPort = port === undefined ? address! : `${address}:${port}`;
  // Secrets keep their spaces: only the descriptive parts are trimmed.
  const username = typeof fields.username === 'string' ? fields.username : fieldText(fields.username);
  const password = typeof fields.password === 'string' ? fields.password : fieldText(fields.password);

  if (dbType === 'sqlserver') {
    const parts = [`sqlserver://${hostPort}`, `database=${sqlServerValue(database)}`];
    if (username) parts.push(`user=${sqlServerValue(username)}`);
    if (password) parts.push(`password=${sqlServerValue(password)}`);
    return { text: parts.join(';') };
  }
  const scheme = URL_SCHEMES[dbType] ?? 'db';
  const credentials = username
    ? `${encodeURIComponent(username)}${password ? `:${encodeURIComponent(password)}` : ''}@`
    : password
      ? `:${encodeURIComponent(password)}@`
      : '';
  return { text: `${scheme}://${credentials}${hostPort}/${encodeURIComponent(database)}` };
}
