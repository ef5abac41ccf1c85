// Exports read back by real parsers: dotenv for .env text, yaml for YAML and Compose.
import { parse as parseDotenv } from 'dotenv';
import { describe, expect, it } from 'vitest';
import YAML from 'yaml';
import { COMMAND_VALUES, HOSTILE_VALUES } from '../testing/hostileValues';
import { sourceInBash } from '../testing/shellSource';
import { envLine, envName, envSafeName, envValue, isValidEnvName, upperSnake } from './envFormat';
import { composeEnvironment, yamlDocument, yamlScalar } from './yamlFormat';

describe('.env values', () => {
  const values = [...HOSTILE_VALUES, ...COMMAND_VALUES];
  const lines = values.map((value, index) => ({ name: `VALUE_${index}`, value, written: envLine(`VALUE_${index}`, value)! }));
  const text = `${lines.map(({ written }) => written.line).join('\n')}\nAFTER=end\n`;
  const names = [...lines.map(({ name }) => name), 'AFTER', 'INJECTED'];

  it('read back unchanged by a shell sourcing the file, which runs nothing', async () => {
    const sourced = await sourceInBash(text, names);
    expect(sourced.madeFiles).toEqual([]);
    expect(sourced.values).toEqual({ ...Object.fromEntries(lines.map(({ name, value }) => [name, value])), AFTER: 'end' });
  });

  it('read back unchanged by dotenv, one variable per line, except the values written for shells only', () => {
    const parsed = parseDotenv(text);
    const shellOnly = lines.filter(({ written }) => written.form === 'shell');
    for (const { name, value, written } of lines) if (written.form === 'portable') expect(parsed[name], name).toBe(value);
    expect(Object.keys(parsed).sort()).toEqual([...lines.map(({ name }) => name), 'AFTER'].sort());
    expect(parsed.AFTER).toBe('end');
    // Only a single quote beside "$", "`", a backslash or a double quote, or a carriage return, has no form both read.
    expect(shellOnly.map(({ value }) => value)).toEqual([
      `all 'three" quotes\``,
      'crlf\r\nend',
      'lone\rcr',
      "it's $(touch MADE_BY_SINGLE_QUOTE_AND_DOLLAR)",
      `both 'quotes" and \`touch MADE_BY_ALL_QUOTES\``,
      `a'b"c$(touch MADE_BY_MULTILINE)\nd`,
      "x\\'; touch MADE_BY_BACKSLASH_QUOTE; '",
      `cr'\r$(touch MADE_BY_CR)`,
    ]);
    for (const { written } of shellOnly) expect(written.line).not.toMatch(/[\r\n]/);
  });

  it('quotes a value with a space in double quotes, one with "$" in single quotes, and leaves simple values bare', () => {
    expect(envValue('hello world')).toEqual({ text: '"hello world"', form: 'portable' });
    expect(envValue('db.example.com:5432/app')?.text).toBe('db.example.com:5432/app');
    expect(envValue('p$ss')?.text).toBe("'p$ss'");
    expect(envValue("it's")?.text).toBe('"it\'s"');
    expect(envValue("it's $5")).toEqual({ text: "$'it\\x27s $5'", form: 'shell' });
    expect(envValue('nul\0inside')).toBeNull();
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
