import { parse as parseDotenv } from 'dotenv';
import { describe, expect, it } from 'vitest';
import YAML from 'yaml';
import { sourceInBash } from '../testing/shellSource';
import { normalizeItem, PERSONAL_SCOPE } from '../model/normalize';
import type { WorkspaceItem } from '../model/types';
import { connectionString } from './connectionString';
import { itemCopyFormats, type CopyFormat, type CopyFormatId } from './copyFormats';
import { projectExportFileName, projectVariables, renderComposeEnvironment, renderEnvFile } from './projectExport';
import { sshCommand, sshConfig } from './sshFormat';

const PASSWORD = `p@ss:w/rd#?%& "quoted" $HOME \\ 中文`;

function item(raw: Record<string, unknown>): WorkspaceItem {
  return normalizeItem({ name: 'Item', ...raw }, 0, PERSONAL_SCOPE, 1)!;
}

function format(formats: CopyFormat[], id: CopyFormatId): CopyFormat {
  const found = formats.find((entry) => entry.id === id);
  if (!found) throw new Error(`no ${id} format among ${formats.map((entry) => entry.id).join(', ')}`);
  return found;
}

const ids = (formats: CopyFormat[]) => formats.map((entry) => entry.id);

describe('database connection strings', () => {
  it.each([
    ['mysql', 'mysql://app@db.example:3306/shop'],
    ['postgresql', 'postgresql://app@db.example:5432/shop'],
    ['mongodb', 'mongodb://app@db.example:27017/shop'],
    ['oracle', 'oracle://app@db.example:1521/shop'],
    ['other', 'db://app@db.example/shop'],
  ])('defaults the port of %s', (dbType, expected) => {
    expect(connectionString({ dbType, host: 'db.example', database: 'shop', username: 'app' })).toEqual({ text: expected });
  });

  it('encodes credentials and brackets IPv6 hosts so a URL parser reads back every part', () => {
    for (const host of ['2001:db8::10', '[2001:db8::10]', '::1', 'db-1.internal', '10.0.0.5']) {
      const built = connectionString({ dbType: 'postgresql', host, port: '6432', database: 'app/数据', username: 'ad@min', password: PASSWORD });
      if (!('text' in built)) throw new Error(`refused ${host}`);
      const url = new URL(built.text);
      expect(url.protocol).toBe('postgresql:');
      expect(url.hostname.replace(/^\[|\]$/g, '')).toBe(host.replace(/^\[|\]$/g, ''));
      expect(url.port).toBe('6432');
      expect(decodeURIComponent(url.username)).toBe('ad@min');
      expect(decodeURIComponent(url.password)).toBe(PASSWORD);
      expect(decodeURIComponent(url.pathname.slice(1))).toBe('app/数据');
    }
  });

  it('writes SQL Server strings with values that would split them in braces', () => {
    expect(connectionString({ dbType: 'sqlserver', host: 'sql.example', database: 'erp', username: 'sa', password: 'a;b}c' })).toEqual({
      text: 'sqlserver://sql.example:1433;database=erp;user=sa;password={a;b}}c}',
    });
  });

  it('names missing fields and refuses hosts and ports that would change the address', () => {
    expect(connectionString({ host: '', database: '' })).toEqual({ missing: ['host', 'database'] });
    expect(connectionString({ host: 'evil.example/path?x=', database: 'd' })).toEqual({ invalid: ['host'] });
    expect(connectionString({ host: 'a@b', database: 'd' })).toEqual({ invalid: ['host'] });
    expect(connectionString({ host: 'db.example', port: '99999', database: 'd' })).toEqual({ invalid: ['port'] });
  });
});

describe('SSH config and command', () => {
  const texts = { passwordAuth: 'Auth method: password', keyFileHint: 'hint' };

  it('leaves out the port option on port 22 and gives it otherwise', () => {
    expect(sshCommand({ host: 'srv.example', username: 'deploy', port: 22 })).toEqual({ text: 'ssh deploy@srv.example' });
    expect(sshCommand({ host: 'srv.example', username: 'deploy', port: '2222' })).toEqual({ text: 'ssh -p 2222 deploy@srv.example' });
  });

  it('writes a host block with the key path, a path for a stored key, or the password comment', () => {
    expect(sshConfig({ name: 'Web 1', host: '10.0.0.1', username: 'root', authType: 'password' }, texts)).toEqual({
      text: 'Host Web-1\n  HostName 10.0.0.1\n  User root\n  Port 22\n  # Auth method: password\n',
    });
    expect(sshConfig({ name: 'web', host: 'h.example', username: 'u', authType: 'key', privateKey: '~/.ssh/my key' }, texts)).toEqual({
      text: 'Host web\n  HostName h.example\n  User u\n  Port 22\n  IdentityFile "~/.ssh/my key"\n',
    });
    const stored = sshConfig(
      { name: 'web', host: 'h.example', username: 'u', authType: 'key', privateKey: '-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----' },
      texts,
    );
    expect(stored).toEqual({ text: 'Host web\n  HostName h.example\n  User u\n  Port 22\n  # hint\n  IdentityFile ~/.ssh/web\n' });
  });

  it.each([
    [{ name: 'ok\nProxyCommand touch /tmp/pwned', host: 'h.example', username: 'u' }, { invalid: ['name'] }],
    [{ name: 'ok', host: 'h.example', username: '-oProxyCommand=touch /tmp/x' }, { invalid: ['username'] }],
    [{ name: 'ok', host: 'h.example', username: 'u;rm -rf ~' }, { invalid: ['username'] }],
    [{ name: 'ok', host: '-oProxyCommand=x', username: 'u' }, { invalid: ['host'] }],
    [{ name: 'ok', host: 'h.example $(id)', username: 'u' }, { invalid: ['host'] }],
    [{ name: 'ok', host: 'h.example', username: 'u', port: '22 -v' }, { invalid: ['port'] }],
    [{ name: 'ok', host: 'h.example', username: 'u', privateKey: '/key"\tHost *' }, { invalid: ['privateKey'] }],
    [{ name: 'ok', host: '', username: '' }, { missing: ['host', 'username'] }],
  ])('refuses %j', (fields, expected) => {
    expect(sshConfig(fields, texts)).toEqual(expected);
    if (!('invalid' in expected) || !['name', 'privateKey'].includes(expected.invalid[0]!)) expect(sshCommand(fields)).toEqual(expected);
  });
});

describe('item copy formats', () => {
  it('offers a database its connection string, .env, JSON and the common formats, all reading back the same values', () => {
    const formats = itemCopyFormats(
      item({ type: 'database', templateId: 'database', fields: { dbType: 'postgresql', host: 'db.example', database: 'shop', username: 'app', password: PASSWORD, note: 'n' } }),
      'en-US',
    );
    expect(ids(formats)).toEqual(['connection-string', 'env', 'json', 'plain-text', 'yaml', 'docker-compose-env']);
    const env = parseDotenv(format(formats, 'env').value);
    expect(env).toMatchObject({ DB_TYPE: 'postgresql', DB_HOST: 'db.example', DB_NAME: 'shop', DB_USER: 'app', DB_PASSWORD: PASSWORD });
    expect(env.DATABASE_URL).toBe(format(formats, 'connection-string').value);
    expect(decodeURIComponent(new URL(env.DATABASE_URL!).password)).toBe(PASSWORD);
    expect(JSON.parse(format(formats, 'json').value)).toEqual({
      type: 'database',
      name: 'Item',
      templateId: 'database',
      categoryId: 'infrastructure',
      dbType: 'postgresql',
      host: 'db.example',
      database: 'shop',
      username: 'app',
      password: PASSWORD,
      note: 'n',
    });
    expect(YAML.parse(format(formats, 'yaml').value).fields.password).toBe(PASSWORD);
    const compose = YAML.parse(format(formats, 'docker-compose-env').value).environment as Record<string, string>;
    expect(compose.DB_PASSWORD!.replace(/\$\$/g, '$')).toBe(PASSWORD);
    expect(format(formats, 'plain-text').value).toContain('Type: Database\nTemplate: Database\n\ndbType: postgresql\n');
  });

  it('disables the connection string without a host, naming the field, and Compose without any field', () => {
    const formats = itemCopyFormats(item({ type: 'database', templateId: 'database', fields: { database: 'shop' } }), 'en-US');
    expect(format(formats, 'connection-string')).toMatchObject({ value: '', disabledReason: 'Missing fields: Host' });
    const empty = itemCopyFormats({ type: 'website', name: 'x', templateId: 'project-website', fields: {} }, 'zh-CN');
    expect(format(empty, 'docker-compose-env')).toMatchObject({ value: '', disabledReason: '没有可导出的字段' });
  });

  it('offers an SSH server its config and command, and refuses both for a name that would add a directive', () => {
    const server = item({ type: 'server', templateId: 'server', name: 'web\nHost *', fields: { serverType: 'ssh', host: 'h.example', username: 'u', authType: 'password', password: 'pw' } });
    const formats = itemCopyFormats(server, 'en-US');
    expect(ids(formats)).toEqual(['ssh-config', 'ssh-command', 'env', 'json', 'plain-text', 'yaml', 'docker-compose-env']);
    expect(format(formats, 'ssh-config').disabledReason).toBe('These fields have a form that cannot be exported safely: Config name');
    expect(format(formats, 'ssh-command').value).toBe('ssh u@h.example');
    expect(parseDotenv(format(formats, 'env').value)).toEqual({ SSH_HOST: 'h.example', SSH_USER: 'u', SSH_AUTH_TYPE: 'password', SSH_PASSWORD: 'pw' });
  });

  it('offers certificates, raw env content and object-storage keys from the generic fields', () => {
    const certificate = itemCopyFormats(item({ type: 'devaccess', templateId: 'tls-certificate', fields: { content: 'CERT' } }), 'en-US');
    expect(ids(certificate)).toEqual(['certificate', 'private-key', 'json', 'plain-text', 'yaml', 'docker-compose-env']);
    expect(format(certificate, 'private-key').disabledReason).toBe('Missing fields: Private key');

    const envFile = itemCopyFormats(item({ type: 'devaccess', templateId: 'environment-config', fields: { accessType: 'env', content: 'A=1\nB=2' } }), 'en-US');
    expect(ids(envFile).slice(0, 2)).toEqual(['raw-env', 'env']);
    expect(format(envFile, 'raw-env').value).toBe('A=1\nB=2');

    const storage = itemCopyFormats(
      item({ type: 'platform', templateId: 'object-storage', fields: { provider: 'minio', endpoint: 'https://s3.local', region: 'us', bucket: 'b', accessKeyId: 'AK', accessKeySecret: 'SK' } }),
      'en-US',
    );
    expect(parseDotenv(format(storage, 'env').value)).toMatchObject({ S3_ACCESS_KEY_ID: 'AK', S3_SECRET_ACCESS_KEY: 'SK' });

    const platform = itemCopyFormats(
      item({ type: 'platform', templateId: 'payment', fields: { provider: 'stripe', metadata: { secretKey: 'sk_$1', 'webhook-secret': 'w h' } } }),
      'en-US',
    );
    expect(parseDotenv(format(platform, 'env').value)).toMatchObject({ PLATFORM_META_SECRET_KEY: 'sk_$1', PLATFORM_META_WEBHOOK_SECRET: 'w h' });
  });

  it('copies an account whose password mixes a single quote and "$" as .env a shell reads back, with a note naming it', async () => {
    const password = "it's $(touch MADE_BY_COPY)";
    const env = format(itemCopyFormats(item({ type: 'account', templateId: 'login-account', fields: { username: 'ann', password } }), 'en-US'), 'env');
    expect(env.disabledReason).toBeUndefined();
    expect(env.note).toContain('ACCOUNT_PASSWORD');
    expect(await sourceInBash(env.value, ['ACCOUNT_USERNAME', 'ACCOUNT_PASSWORD'])).toEqual({
      values: { ACCOUNT_USERNAME: 'ann', ACCOUNT_PASSWORD: password },
      madeFiles: [],
    });
  });

  it('names every Compose variable once and readably, so that the block parses as YAML', () => {
    const odd = item({ type: 'apikey', templateId: '', fields: { 密码: 'p1', 口令: 'p2', 'api-key': 'k1', apiKey: 'k2', café: 'c', metadata: { apiKey: 'k3' } } });
    const compose = format(itemCopyFormats(odd, 'en-US'), 'docker-compose-env');
    expect(YAML.parse(compose.value)).toEqual({
      environment: { API_VALUE: 'p1', API_VALUE_2: 'p2', API_API_KEY: 'k1', API_API_KEY_2: 'k2', API_CAFE: 'c', API_API_KEY_3: 'k3' },
    });
  });

  it('falls back to the whole item as JSON without a known profile', () => {
    const odd = { type: 'mystery', name: 'Odd', templateId: '', fields: { a: 1 } };
    const formats = itemCopyFormats(odd, 'en-US');
    expect(ids(formats)).toEqual(['json', 'plain-text', 'yaml', 'docker-compose-env']);
    expect(JSON.parse(format(formats, 'json').value)).toEqual(odd);
    expect(YAML.parse(format(formats, 'docker-compose-env').value)).toEqual({ environment: { CONFIG_A: 1 } });
  });
});

describe('project environment export', () => {
  const hostile = ['$HOME', 'a b', 'it\'s "x"', 'line\nbreak', '0123', 'true', '@at', 'back\\slash'];
  const items = [
    item({ type: 'database', name: 'Main DB', templateId: 'database', fields: { host: 'db1', password: hostile[0] } }),
    item({ type: 'database', name: 'Main DB', templateId: 'database', fields: { host: 'db1' } }),
    item({ type: 'database', name: '报表 Replica', templateId: 'database', fields: { host: 'db2', password: hostile[1] } }),
    item({ type: 'database', name: '报表 Replica', templateId: 'database', fields: { host: 'db3' } }),
    item({ type: 'apikey', name: '# comment\nINJECTED=1', templateId: 'access-credential', fields: { provider: 'x', key: hostile[2], secret: hostile[3], note: hostile[4] } }),
    item({ type: 'platform', name: 'P', templateId: 'payment', fields: { provider: 'alipay', metadata: { appId: hostile[5], privateKey: hostile[6], 'odd key': hostile[7] } } }),
  ];

  it('names each variable once: equal values share a name, different ones are led by the item name and numbered', () => {
    const variables = projectVariables(items);
    const names = variables.groups.flatMap((group) => group.variables.map((variable) => [variable.name, variable.value]));
    expect(names.filter(([name]) => String(name).includes('DB_HOST'))).toEqual([
      ['DB_HOST', 'db1'],
      ['REPLICA_DB_HOST', 'db2'],
      ['REPLICA_DB_HOST_2', 'db3'],
    ]);
    expect(names.every(([name]) => /^[A-Z_][A-Z0-9_]*$/.test(String(name)))).toBe(true);
    expect(variables.count).toBe(names.length);
  });

  it('writes a .env file that a shell and dotenv read back, and a Compose block, naming the variables only a shell reads', async () => {
    const variables = projectVariables(items);
    const expected = Object.fromEntries(variables.groups.flatMap((group) => group.variables.map((variable) => [variable.name, String(variable.value)])));
    const env = renderEnvFile(variables, { groupByConfig: true });
    expect(env.unwritable).toEqual([]);
    expect(env.shellOnly).toEqual(['API_KEY']);
    const sourced = await sourceInBash(env.text, [...Object.keys(expected), 'INJECTED']);
    expect(sourced).toEqual({ values: expected, madeFiles: [] });
    const { API_KEY: shellOnly, ...portable } = expected;
    expect(shellOnly).toBe('it\'s "x"');
    expect(parseDotenv(env.text)).toMatchObject(portable);
    expect(env.text).toContain('# # comment INJECTED=1\n');
    const compose = YAML.parse(renderComposeEnvironment(variables)).environment as Record<string, unknown>;
    expect(Object.fromEntries(Object.entries(compose).map(([name, value]) => [name, String(value).replace(/\$\$/g, '$')]))).toEqual(expected);
    expect(projectExportFileName(' Shop ', 'flat')).toBe('Shop.env');
    expect(projectExportFileName('', 'docker-compose')).toBe('project-docker-compose.yml');
  });

});
