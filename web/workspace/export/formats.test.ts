// Exports read back by real parsers: dotenv for .env text, yaml for YAML and Compose.
import { parse as parseDotenv } from 'dotenv';
import { describe, expect, it } from 'vitest';
import YAML from 'yaml';
import { envLine, envName, envSafeName, envValue, isValidEnvName, upperSnake } from './envFormat';
import { composeEnvironment, yamlDocument, yamlScalar } from './yamlFormat';

/** Values that break naive quoting in .env or YAML. */
const HOSTILE_VALUES = [
  'plain',
  'with space',
  '  padded  ',
  'p$ss$word',
  '$HOME and ${PATH}',
  'back\\slash\\',
  'C:\\new\\table',
  'literal \\n and \\r',
  "it's",
  'say "hi"',
  `all 'three" quotes\``,
  'hash # not a comment',
  '#leading',
  'line one\nline two',
  'crlf\r\nend',
  'lone\rcr',
  'tab\there',
  '!bang',
  '`backquote`',
  '\u2028separator\u2029',
  'nbsp\u00a0and\ufeffbom',
  'emoji 🔑 and 中文',
  '=equals=',
  '',
  ' ',
];

describe('.env values', () => {
  it('read back through dotenv exactly as written, one variable per line, for every value it accepts', () => {
    const written: [string, string][] = [];
    const refused: string[] = [];
    HOSTILE_VALUES.forEach((value, index) => {
      const line = envLine(`VALUE_${index}`, value);
      if (line === null) refused.push(value);
      else written.push([`VALUE_${index}`, line]);
    });
    const text = `${written.map(([, line]) => line).join('\n')}\nAFTER=end\n`;
    const parsed = parseDotenv(text);
    for (const [name] of written) expect(parsed[name], name).toBe(HOSTILE_VALUES[Number(name.slice(6))]);
    expect(parsed.AFTER).toBe('end');
    // Only a value holding a carriage return and all three kinds of quote has no safe form.
    expect(refused).toEqual([`all 'three" quotes\``]);
  });

  it('quotes a value with a space in double quotes and leaves simple values bare', () => {
    expect(envValue('hello world')).toBe('"hello world"');
    expect(envValue('db.example.com:5432/app')).toBe('db.example.com:5432/app');
    expect(envValue('p$ss')).toBe("'p$ss'");
  });

  it('names variables in upper snake case that every reader accepts', () => {
    expect(upperSnake('dbHost')).toBe('DB_HOST');
    expect(upperSnake('apiv3Key')).toBe('APIV3_KEY');
    expect(upperSnake('--weird key!!name--')).toBe('WEIRD_KEY_NAME');
    expect(envName('DB', '密码')).toBe('DB_VALUE');
    expect(envName('PLATFORM', 'api-key.v2')).toBe('PLATFORM_API_KEY_V2');
    expect(envSafeName('生产 MySQL 主库')).toBe('MYSQL');
    expect(envSafeName('2FA backup')).toBe('_2FA_BACKUP');
    expect(envSafeName('数据库')).toBe('ITEM');
    expect(envSafeName('a'.repeat(40))).toHaveLength(24);
    for (const name of ['DB_VALUE', 'PLATFORM_API_KEY_V2', '_2FA_BACKUP_DB_HOST']) expect(isValidEnvName(name)).toBe(true);
    for (const name of ['2FA', 'db_host', 'DB-HOST', 'DB HOST', 'ÄB']) expect(isValidEnvName(name)).toBe(false);
  });
});

describe('YAML', () => {
  const tricky = ['true', 'False', 'yes', 'NO', 'on', 'off', 'y', 'null', '~', '0123', '1e3', '0x1F', '1:20', '2024-01-01', '.inf', '-', '-1', '@home', 'ends:', ': lead', '3306', '1.0', ''];

  it('gives back every hostile and look-alike string as the same string, in YAML 1.1 and 1.2', () => {
    for (const value of [...HOSTILE_VALUES, ...tricky, '\u007f\u0085\ud800']) {
      const text = `key: ${yamlScalar(value)}\n`;
      expect(YAML.parse(text, { version: '1.2' }).key, text).toBe(value);
      expect(YAML.parse(text, { version: '1.1' }).key, text).toBe(value);
    }
    expect(yamlScalar('db.example.com')).toBe('db.example.com');
    expect(yamlScalar('https://a.example/x')).toBe('https://a.example/x');
    expect(yamlScalar(3306)).toBe('3306');
  });

  it('writes nested records and lists that parse back to the same structure', () => {
    const record = {
      type: 'platform',
      name: 'Pay: "main"',
      fields: { port: 3306, portText: '3306', on: true, none: null, empty: {}, list: ['a', 1, { k: 'v' }], nested: { 'key with space': 'x', true: 'y' } },
    };
    expect(YAML.parse(yamlDocument(record))).toEqual(record);
  });

  it('writes Compose values that come back unchanged once Compose reads "$$" as "$"', () => {
    const variables = [...HOSTILE_VALUES, ...tricky].map((value, index) => ({ name: `V_${index}`, value }));
    variables.push({ name: 'NUMBER', value: 3306 as never }, { name: 'FLAG', value: true as never });
    const environment = YAML.parse(composeEnvironment(variables)).environment as Record<string, unknown>;
    for (const { name, value } of variables) {
      expect(String(environment[name]).replace(/\$\$/g, '$'), name).toBe(String(value));
    }
    expect(typeof environment.FLAG).toBe('string');
  });
});
