import { describe, expect, it } from 'vitest';
import { readStructuredConfig } from './structuredConfig';

const file = (name: string, text: string) => ({ name, bytes: new TextEncoder().encode(text) });

describe('config files', () => {
  it('reads a .env file with a BOM as one record through paste recognition', () => {
    const read = readStructuredConfig(file('.env', '\uFEFFDB_HOST=10.0.0.2\r\nDB_PORT=5432\r\nDB_NAME=app\r\nDB_USER=app\r\nDB_PASSWORD=" keep me "\r\n'), 'en-US');
    expect(read).toMatchObject({ source: 'structured-config', delimiter: null });
    const [record] = read.candidates;
    expect(record).toMatchObject({
      id: 'structured:.env:1',
      sourceKind: 'structured-config-file',
      sourceLabel: '.env',
      targetType: 'database',
      targetTemplateId: 'database',
    });
    expect(record!.draft!.fields).toMatchObject({ dbType: 'postgresql', host: '10.0.0.2', port: 5432, database: 'app', password: ' keep me ' });
    // What the paste gave counts as provided; template defaults do not.
    expect(record!.providedFields).toEqual(expect.arrayContaining(['name', 'host', 'port', 'database', 'username', 'password', 'dbType']));
    expect(record!.providedFields).not.toContain('filePath');
  });

  it('reads each object of a JSON array, reporting one it cannot recognise without failing the others', () => {
    const json = JSON.stringify([
      { provider: 'OpenAI', api_key: 'sk-proj-Ab3dEf6hIj9kLm2nOp5qRs8tUv1wXy4z' },
      { comment: 'nothing to see' },
      { host: 'db.internal', user: 'app', password: 'p', database: 'main' },
    ]);
    const read = readStructuredConfig(file('configs.json', json), 'en-US');
    expect(read.candidates.map((candidate) => [candidate.sourceLabel, candidate.targetType])).toEqual([
      ['configs.json - Record 1', 'aiprovider'],
      ['configs.json - Record 2', ''],
      ['configs.json - Record 3', 'database'],
    ]);
    expect(read.candidates[1]).toMatchObject({ draft: null, unsupportedReason: 'Could not recognize the config content in configs.json - Record 2' });
  });

  it.each([
    ['an empty file', 'blank.env', '  \n', 'Config file is empty'],
    ['JSON that is not an object', 'list.json', '[1, 2]', 'JSON config must be an object or an array of objects'],
    ['broken JSON', 'broken.json', '{"host": ', 'JSON config must be an object or an array of objects'],
    ['prose', 'notes.txt', 'Remember to renew the certificate before the end of the month, thanks.', 'Could not recognize the config content in notes.txt'],
  ])('refuses %s', (_, name, text, message) => {
    expect(() => readStructuredConfig(file(name, text), 'en-US')).toThrow(message);
  });

  it('words its messages in Chinese too', () => {
    expect(() => readStructuredConfig(file('notes.txt', '下周记得续费证书，谢谢大家的配合。'), 'zh-CN')).toThrow('未能识别 notes.txt 的配置内容');
  });
});
