// Connection strings taken apart: database, SSH and web addresses in URL
// form (with JDBC prefixes, several hosts and service records), ADO.NET and
// PDO "key=value;" strings and Oracle's thin JDBC form. Credentials come out
// as their own parts, and the address is given without them.
import { databaseTypeIn } from './keywordTables';
import { alphanumericKey, decodePart, portNumber } from './textRules';

export interface ConnectionParts {
  kind: 'database' | 'ssh' | 'web';
  dbType?: string;
  host?: string;
  port?: number;
  database?: string;
  username?: string;
  password?: string;
  /** The address without user name and password. */
  address: string;
  /** True when the fields cannot hold the whole address: several hosts, a service record, options. */
  needsAddress: boolean;
}

interface HostPort {
  host: string;
  port?: number;
}

const URL_FORM = /^(jdbc:)?([a-z][a-z0-9+.-]*):\/\/(.*)$/i;
const CREDENTIAL_PARAMS = new Set(['user', 'username', 'userid', 'uid', 'password', 'pwd', 'passwd']);
const PASSWORD_PARAMS = new Set(['password', 'pwd', 'passwd']);
const USER_PARAMS = new Set(['user', 'username', 'userid', 'uid']);
const DATABASE_PARAMS = new Set(['database', 'databasename', 'dbname', 'initialcatalog']);

function parseHostPort(text: string): HostPort | null {
  const bracketed = /^\[([0-9a-f:.]+)\](?::(\d{1,5}))?$/i.exec(text);
  if (bracketed) return { host: bracketed[1]!, ...(bracketed[2] && { port: Number(bracketed[2]) }) };
  const plain = /^([^\s:/@,[\]]+)(?::(\d{1,5}))?$/.exec(text);
  if (!plain) return null;
  return { host: plain[1]!, ...(plain[2] && { port: Number(plain[2]) }) };
}

interface Param {
  key: string;
  value: string;
  raw: string;
}

function splitParams(text: string, separator: string): Param[] {
  return text
    .split(separator)
    .filter(Boolean)
    .map((raw) => {
      const equals = raw.indexOf('=');
      const key = equals >= 0 ? raw.slice(0, equals) : raw;
      const value = equals >= 0 ? raw.slice(equals + 1) : '';
      return { key: alphanumericKey(key), value: decodePart(value), raw };
    });
}

function firstParam(params: Param[], keys: Set<string>): string | undefined {
  return params.find((param) => keys.has(param.key) && param.value)?.value;
}

/** Scheme "://" [user[:password]@] host[:port][,host[:port]…] [/path] [?query] [;properties] */
function parseUrlForm(text: string): ConnectionParts | null {
  const match = URL_FORM.exec(text);
  if (!match) return null;
  const jdbc = match[1] ?? '';
  const scheme = match[2]!.toLowerCase();
  const rest = match[3]!;
  const kind = scheme === 'ssh' || scheme === 'sftp' ? 'ssh' : scheme === 'http' || scheme === 'https' ? 'web' : 'database';
  const dbType = kind === 'database' ? (databaseTypeIn(scheme) ?? (jdbc ? 'other' : undefined)) : undefined;
  if (kind === 'database' && !dbType) return null;
  if (kind === 'web') {
    try {
      new URL(text);
    } catch {
      return null;
    }
  }

  // JDBC and SQL Server addresses carry ";key=value" properties right after the host.
  const semicolonProperties = Boolean(jdbc) || scheme === 'sqlserver';
  const authorityEnd = rest.search(semicolonProperties ? /[/?#;]/ : /[/?#]/);
  const authority = authorityEnd >= 0 ? rest.slice(0, authorityEnd) : rest;
  const tail = authorityEnd >= 0 ? rest.slice(authorityEnd) : '';
  const at = authority.lastIndexOf('@');
  const userInfo = at >= 0 ? authority.slice(0, at) : '';
  const hostList = at >= 0 ? authority.slice(at + 1) : authority;
  // SQLite names a file, no host: "sqlite:///app.db", "sqlite:////var/app.db".
  const hosts = dbType === 'sqlite' && hostList === '' ? [{ host: '' }] : hostList.split(',').map(parseHostPort);
  if (hosts.some((host) => !host)) return null;

  // Properties may hold "#", "?" and ";" inside braces: after the host they run to the end.
  const pathMatch = tail.startsWith(';') ? null : /^([^?#;]*)(\?[^#;]*)?(;[^#]*)?(#.*)?$/.exec(tail);
  const path = pathMatch?.[1] ?? '';
  const query = splitParams((pathMatch?.[2] ?? '').slice(1), '&');
  const properties = splitPairs(pathMatch ? (pathMatch[3] ?? '').slice(1) : tail.slice(1));
  if (!properties) return null;
  const params = [...query, ...properties];

  const colon = userInfo.indexOf(':');
  const username = decodePart(colon >= 0 ? userInfo.slice(0, colon) : userInfo) || firstParam(params, USER_PARAMS);
  const password = (colon >= 0 ? decodePart(userInfo.slice(colon + 1)) : '') || firstParam(params, PASSWORD_PARAMS);
  const database = decodePart(path.replace(/^\//, '')) || firstParam(params, DATABASE_PARAMS);

  const keptQuery = query.filter((param) => !CREDENTIAL_PARAMS.has(param.key)).map((param) => param.raw);
  const keptProperties = properties.filter((param) => !CREDENTIAL_PARAMS.has(param.key)).map((param) => param.raw);
  const address =
    `${jdbc}${match[2]}://${hostList}${path}` +
    (keptQuery.length ? `?${keptQuery.join('&')}` : '') +
    (keptProperties.length ? `;${keptProperties.join(';')}` : '') +
    (pathMatch?.[4] ?? '');
  const first = hosts[0]!;
  if (dbType === 'sqlite' && !path.replace(/^\//, '')) return null;
  return {
    kind,
    ...(dbType && { dbType }),
    ...(first.host && { host: first.host }),
    ...(first.port !== undefined && { port: first.port }),
    ...(kind === 'database' && database && { database }),
    ...(username && { username }),
    ...(password && { password }),
    address,
    needsAddress:
      kind === 'database' &&
      (hosts.length > 1 || scheme.endsWith('+srv') || keptQuery.length > 0 || properties.some((param) => !CREDENTIAL_PARAMS.has(param.key) && !DATABASE_PARAMS.has(param.key))),
  };
}

const ORACLE_THIN = /^jdbc:oracle:thin:(?:([^/@\s]*)\/([^@\s]*))?@(?:\/\/)?([^:/\s]+)(?::(\d{1,5}))?(?:[:/]([^\s?]+))?$/i;

function parseOracleThin(text: string): ConnectionParts | null {
  const match = ORACLE_THIN.exec(text);
  if (!match) return null;
  const [, username, password, host, port, database] = match;
  const credentials = username || password ? `${username ?? ''}/${password ?? ''}` : '';
  return {
    kind: 'database',
    dbType: 'oracle',
    host: host!,
    ...(port && { port: Number(port) }),
    ...(database && { database }),
    ...(username && { username }),
    ...(password && { password }),
    address: credentials ? text.replace(`${credentials}@`, '@') : text,
    needsAddress: false,
  };
}

const PDO_DRIVERS: Record<string, string> = {
  mysql: 'mysql',
  pgsql: 'postgresql',
  sqlsrv: 'sqlserver',
  dblib: 'sqlserver',
  mssql: 'sqlserver',
  oci: 'oracle',
  odbc: 'other',
  firebird: 'other',
  informix: 'other',
  ibm: 'other',
  cubrid: 'other',
};
const HOST_KEYS = new Set(['server', 'datasource', 'host', 'hostname', 'address', 'addr', 'networkaddress']);
const SQL_SERVER_KEYS = new Set([
  'initialcatalog',
  'datasource',
  'trustedconnection',
  'integratedsecurity',
  'trustservercertificate',
  'multipleactiveresultsets',
  'persistsecurityinfo',
  'userid',
]);

/** Keys a connection string may start with; "NAME=Server=…" is a key and its value, not a connection string. */
const CONNECTION_KEYS = new Set([
  ...HOST_KEYS,
  ...DATABASE_PARAMS,
  ...CREDENTIAL_PARAMS,
  ...SQL_SERVER_KEYS,
  'port',
  'driver',
  'provider',
  'dsn',
  'encrypt',
  'sslmode',
  'charset',
]);

/**
 * A value that starts at `start`: in braces ("{a;b}}c}" is "a;b}c", as
 * ODBC, JDBC and ADO.NET write it), in quotes (a doubled quote stands for
 * one), or bare up to the next ";". Null when a brace or quote never closes
 * or something other than ";" follows it.
 */
function readValue(text: string, start: number): { value: string; end: number } | null {
  const open = text[start];
  const close = open === '{' ? '}' : open === '"' || open === "'" ? open : null;
  if (!close) {
    const end = text.indexOf(';', start);
    return { value: text.slice(start, end < 0 ? undefined : end).trim(), end: end < 0 ? text.length : end };
  }
  let value = '';
  for (let index = start + 1; index < text.length; index++) {
    if (text[index] !== close) {
      value += text[index];
      continue;
    }
    if (text[index + 1] === close) {
      value += close;
      index += 1;
      continue;
    }
    const rest = /^\s*(;|$)/.exec(text.slice(index + 1));
    return rest ? { value, end: index + 1 + rest[0].length - rest[1]!.length } : null;
  }
  return null;
}

/** "key=value" parts separated by ";", with quoted and braced values. */
function splitPairs(text: string): Param[] | null {
  const pairs: Param[] = [];
  let index = 0;
  while (index < text.length) {
    const equals = text.indexOf('=', index);
    if (equals < 0) {
      if (text.slice(index).trim()) return null;
      break;
    }
    const key = text.slice(index, equals).trim();
    if (!key || key.length > 40 || /[|:;]/.test(key)) return null;
    let valueStart = equals + 1;
    while (text[valueStart] === ' ') valueStart += 1;
    const read = readValue(text, valueStart);
    if (!read) return null;
    pairs.push({ key: alphanumericKey(key), value: read.value, raw: text.slice(index, read.end) });
    index = read.end + 1;
  }
  return pairs;
}

/** ADO.NET ("Server=…;Database=…;User Id=…;Password=…") and PDO ("pgsql:host=…;dbname=…") strings. */
function parsePairForm(text: string): ConnectionParts | null {
  const prefix = /^([a-z]+):(?!\/\/)(?=[^;]*=)/i.exec(text);
  const driver = prefix ? PDO_DRIVERS[prefix[1]!.toLowerCase()] : undefined;
  if (prefix && !driver) return null;
  const pairs = splitPairs(prefix ? text.slice(prefix[0].length) : text);
  if (!pairs || pairs.length < 2 || !CONNECTION_KEYS.has(pairs[0]!.key)) return null;
  const value = (keys: Set<string>) => pairs.find((pair) => keys.has(pair.key) && pair.value)?.value;
  const hostValue = value(HOST_KEYS);
  const database = value(DATABASE_PARAMS);
  if (!hostValue && !database) return null;
  const known = pairs.filter(
    (pair) => HOST_KEYS.has(pair.key) || DATABASE_PARAMS.has(pair.key) || CREDENTIAL_PARAMS.has(pair.key) || pair.key === 'port',
  );
  if (known.length < 2) return null;

  // SQL Server writes "tcp:host,port" or "host\instance".
  const hostMatch = hostValue ? /^(?:tcp:)?([^,]+?)(?:,(\d{1,5}))?$/i.exec(hostValue) : null;
  const portText = value(new Set(['port'])) ?? hostMatch?.[2];
  const port = portText ? portNumber(portText) : undefined;
  const keys = new Set(pairs.map((pair) => pair.key));
  const dbType =
    driver ??
    ([...keys].some((key) => SQL_SERVER_KEYS.has(key)) || hostMatch?.[2]
      ? 'sqlserver'
      : keys.has('host') && keys.has('username')
        ? 'postgresql'
        : undefined);
  const username = value(USER_PARAMS);
  const password = value(PASSWORD_PARAMS);
  const kept = pairs.filter((pair) => !CREDENTIAL_PARAMS.has(pair.key)).map((pair) => pair.raw.trim());
  return {
    kind: 'database',
    ...(dbType && { dbType }),
    ...(hostMatch?.[1] && { host: hostMatch[1].trim() }),
    ...(port !== undefined && { port }),
    ...(database && { database }),
    ...(username && { username }),
    ...(password && { password }),
    address: (prefix?.[0] ?? '') + kept.join(';'),
    needsAddress: false,
  };
}

/** The parts of a connection string, or null when the text is none. */
export function parseConnection(text: string): ConnectionParts | null {
  const trimmed = text.trim();
  if (!trimmed || /\n/.test(trimmed)) return null;
  if (/^jdbc:oracle:thin:/i.test(trimmed)) return parseOracleThin(trimmed);
  // A URL holds no white space, except inside a braced property value ("password={a b}").
  if (URL_FORM.test(trimmed)) return /\s/.test(trimmed.replace(/\{(?:[^}]|\}\})*\}/g, '')) ? null : parseUrlForm(trimmed);
  return parsePairForm(trimmed);
}
