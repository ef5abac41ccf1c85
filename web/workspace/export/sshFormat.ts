// SSH config blocks and ssh commands from a server item. Every value is
// checked first: a line break would add a directive to the config, and a
// value starting with "-" or holding shell signs would change the command.
import { fieldText } from '../model/fieldValues';
import type { BuiltText } from './connectionString';
import { portNumber } from './connectionString';

export const DEFAULT_SSH_PORT = 22;

export interface ServerFields {
  name?: unknown;
  host?: unknown;
  port?: unknown;
  username?: unknown;
  authType?: unknown;
  privateKey?: unknown;
}

const SSH_HOST = /^(?:[A-Za-z0-9_](?:[A-Za-z0-9_.-]*[A-Za-z0-9_])?|\[?[0-9A-Fa-f:.]*:[0-9A-Fa-f:.]*(?:%[A-Za-z0-9_.-]+)?\]?)$/;
const SSH_USER = /^[A-Za-z0-9._][A-Za-z0-9._@-]*$/;
const CONTROL = /[\u0000-\u001f\u007f\u0085\u2028\u2029]/;

/** The config alias of an item name: white space as "-"; null when it cannot be one pattern. */
function hostAlias(name: string): string | null {
  if (CONTROL.test(name)) return null;
  const alias = name.trim().replace(/\s+/g, '-');
  if (!alias || /["#'\\*?!,]/.test(alias) || alias.startsWith('-')) return null;
  return alias;
}

/** A key file path, quoted when it holds spaces; null when it cannot sit on one config line. */
function identityFilePath(value: string): string | null {
  if (CONTROL.test(value) || value.includes('"')) return null;
  return /\s/.test(value) ? `"${value}"` : value;
}

/** Key material rather than a path: the private key itself is never written into a config file. */
function isKeyMaterial(value: string): boolean {
  return /[\r\n]/.test(value) || /-----BEGIN [A-Z ]*PRIVATE KEY-----/.test(value);
}

interface CheckedServer {
  host: string;
  user: string;
  port: number;
}

function checkServer(fields: ServerFields): CheckedServer | { missing: string[] } | { invalid: string[] } {
  const host = fieldText(fields.host).replace(/^\[|\]$/g, '');
  const user = fieldText(fields.username);
  const missing = [...(host ? [] : ['host']), ...(user ? [] : ['username'])];
  if (missing.length > 0) return { missing };
  const port = portNumber(fields.port);
  const invalid = [
    ...(SSH_HOST.test(host) ? [] : ['host']),
    ...(SSH_USER.test(user) ? [] : ['username']),
    ...(port === null ? ['port'] : []),
  ];
  if (invalid.length > 0) return { invalid };
  return { host, user, port: port ?? DEFAULT_SSH_PORT };
}

/** "ssh", the port option when it is not 22, and user@host. */
export function sshCommand(fields: ServerFields): BuiltText {
  const checked = checkServer(fields);
  if (!('host' in checked)) return checked;
  const portOption = checked.port === DEFAULT_SSH_PORT ? '' : `-p ${checked.port} `;
  return { text: `ssh ${portOption}${checked.user}@${checked.host}` };
}

/**
 * A "Host" block. With key authentication it names the key file: the stored
 * path, or, when the item holds the key itself, a path under ~/.ssh named
 * after the alias (with `keyFileHint` as a comment above it).
 */
export function sshConfig(fields: ServerFields, texts: { passwordAuth: string; keyFileHint: string }): BuiltText {
  const checked = checkServer(fields);
  if (!('host' in checked)) return checked;
  const alias = hostAlias(fieldText(fields.name) || checked.host);
  if (!alias) return { invalid: ['name'] };
  const lines = [`Host ${alias}`, `  HostName ${checked.host}`, `  User ${checked.user}`, `  Port ${checked.port}`];
  const privateKey = typeof fields.privateKey === 'string' ? fields.privateKey.trim() : '';
  if (fieldText(fields.authType) === 'key' || privateKey) {
    if (!privateKey || isKeyMaterial(privateKey)) {
      lines.push(`  # ${texts.keyFileHint}`, `  IdentityFile ~/.ssh/${alias}`);
    } else {
      const path = identityFilePath(privateKey);
      if (!path) return { invalid: ['privateKey'] };
      lines.push(`  IdentityFile ${path}`);
    }
  } else {
    lines.push(`  # ${texts.passwordAuth}`);
  }
  return { text: `${lines.join('\n')}\n` };
}
