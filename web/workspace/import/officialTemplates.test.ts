import { describe, expect, it } from 'vitest';
import { readField } from '../model/fieldValues';
import { decodeText } from './importCandidates';
import {
  findDescriptor,
  officialTemplateDescriptors,
  readOfficialTemplateFile,
  templateCsvFileName,
  templateCsvText,
  templateWorkbookBytes,
} from './officialTemplates';
import { loadSpreadsheets } from './spreadsheets';
import { expiryTime } from '../views/formRules';

const file = (name: string, content: string | Uint8Array) => ({
  name,
  bytes: typeof content === 'string' ? new TextEncoder().encode(content) : content,
});

/** The text in GB18030, as a spreadsheet program on a Chinese system saves it (the web platform has no such encoder). */
function encodeGb18030(text: string): Uint8Array {
  const bytes: number[] = [];
  for (const character of text) {
    if (character.charCodeAt(0) < 0x80) {
      bytes.push(character.charCodeAt(0));
      continue;
    }
    bytes.push(...GB18030_OF.get(character)!);
  }
  return new Uint8Array(bytes);
}

/** Every two-byte GB18030 sequence, decoded once: the characters the tests write, found by decoding. */
const GB18030_OF = (() => {
  const decoder = new TextDecoder('gb18030');
  const table = new Map<string, number[]>();
  for (let lead = 0x81; lead <= 0xfe; lead++) {
    for (let trail = 0x40; trail <= 0xfe; trail++) {
      if (trail === 0x7f) continue;
      const character = decoder.decode(new Uint8Array([lead, trail]));
      if (character.length === 1 && !table.has(character)) table.set(character, [lead, trail]);
    }
  }
  return table;
})();

function utf16(text: string, littleEndian: boolean): Uint8Array {
  const bytes = new Uint8Array(text.length * 2);
  const view = new DataView(bytes.buffer);
  for (let index = 0; index < text.length; index++) view.setUint16(index * 2, text.charCodeAt(index), littleEndian);
  return bytes;
}

describe('official template columns', () => {
  it('puts the seven base columns first, then the template fields without name or a second note', () => {
    const database = findDescriptor('database', 'en-US')!;
    expect(database.columns.map((column) => column.key)).toEqual([
      'name',
      'environment',
      'status',
      'tags',
      'expiresAt',
      'note',
      'relatedDocIds',
      'dbType',
      'host',
      'port',
      'database',
      'filePath',
      'username',
      'password',
    ]);
    expect(database.columns.find((column) => column.key === 'host')).toEqual({ key: 'host', label: 'host', zhLabel: '主机', required: true });
    expect(officialTemplateDescriptors('en-US')[0]!.templateId).toBe('project-website');
  });

  it('writes a template CSV with Chinese headers under a name the reader recognises', async () => {
    const text = templateCsvText('login-account', 'zh-CN');
    expect(text.split('\n')[0]).toBe('名称,环境,状态,标签,到期时间,备注,关联文档ID,用户名,密码,登录地址,一次性密码密钥 / otpauth 链接');
    expect(text.endsWith('\n')).toBe(true);
    const name = templateCsvFileName('login-account', 'zh-CN');
    expect(name).toBe('dev-workspace-login-account-template.zh-CN.csv');
    const filled = `${text}运维后台,staging,,"ops, admin",2031-05-01,,doc-1|doc-2,ops," p,w ",https://ops.example.com\n`;
    const read = await readOfficialTemplateFile(file(name, filled), undefined, 'zh-CN');
    const row = read.candidates.at(-1)!;
    expect(row).toMatchObject({
      id: `template:${name}:login-account:${read.candidates.length + 1}`,
      sourceKind: 'official-template-csv',
      sourceLabel: `${name} 第 ${read.candidates.length + 1} 行`,
      targetTemplateId: 'login-account',
      providedFields: ['name', 'environment', 'tags', 'expiresAt', 'relatedDocIds', 'username', 'password', 'loginUrl'],
    });
    expect(row.draft).toMatchObject({
      name: '运维后台',
      environment: 'staging',
      tags: ['ops', 'admin'],
      relatedDocIds: ['doc-1', 'doc-2'],
      expiresAt: expiryTime('2031-05-01'),
      fields: { username: 'ops', password: ' p,w ', loginUrl: 'https://ops.example.com' },
    });
  });

  it('reads a template saved by a spreadsheet program on a Chinese system (GB18030), and says so', async () => {
    const text = `${templateCsvText('login-account', 'zh-CN')}运维后台,,,,,,,ops,p@ss,https://ops.example.com\n`;
    const bytes = encodeGb18030(text);
    expect(new TextDecoder('utf-8', { fatal: false }).decode(bytes)).not.toContain('名称');
    const read = await readOfficialTemplateFile(file('dev-workspace-login-account-template.zh-CN.csv', bytes), undefined, 'zh-CN');
    expect(read.encoding).toBe('GB18030');
    expect(read.candidates.at(-1)!.draft).toMatchObject({ name: '运维后台', fields: { username: 'ops', password: 'p@ss' } });
  });

  it.each([
    ['a UTF-8 byte-order mark', [0xef, 0xbb, 0xbf], (text: string) => new TextEncoder().encode(text), 'UTF-8'],
    ['UTF-16 little-endian', [0xff, 0xfe], (text: string) => utf16(text, true), 'UTF-16LE'],
    ['UTF-16 big-endian', [0xfe, 0xff], (text: string) => utf16(text, false), 'UTF-16BE'],
  ])('reads a file with %s in the encoding it names', (_, mark, encode, encoding) => {
    const decoded = decodeText(new Uint8Array([...mark, ...encode('名称,用户名\n订单,ops\n')]));
    expect(decoded).toEqual({ text: '名称,用户名\n订单,ops\n', encoding });
  });

  it('keeps the columns a user added under their own headers, secrets untrimmed', async () => {
    const text = 'name,username,password,Team,Recovery secret\nMail,ann,pw,ops, spaced recovery \n';
    const read = await readOfficialTemplateFile(file('dev-workspace-login-account-template.csv', text), undefined, 'en-US');
    expect(readField(read.candidates[0]!.draft!, 'metadata')).toEqual({ Team: 'ops', 'Recovery secret': ' spaced recovery ' });
    expect(read.candidates[0]!.providedFields).toContain('metadata');
  });

  it('takes the filled cell of a header that appears twice, whichever comes first', async () => {
    const text = 'name,username,password,username\nFirst,,pw1,ann\nSecond,bob,pw2,\n';
    const read = await readOfficialTemplateFile(file('dev-workspace-login-account-template.csv', text), undefined, 'en-US');
    expect(read.candidates.map((candidate) => readField(candidate.draft!, 'username'))).toEqual(['ann', 'bob']);
  });

  it('reads an expiry day as that day where the user is, also west of Greenwich', async () => {
    const zone = process.env.TZ;
    process.env.TZ = 'America/Los_Angeles';
    try {
      const text = 'name,username,password,expiresAt\nDue,ann,pw,2031-05-01\nSlashed,ann,pw,2031/5/1\n';
      const read = await readOfficialTemplateFile(file('dev-workspace-login-account-template.csv', text), undefined, 'en-US');
      for (const candidate of read.candidates) {
        const expiry = new Date(candidate.draft!.expiresAt!);
        expect([expiry.getFullYear(), expiry.getMonth() + 1, expiry.getDate()]).toEqual([2031, 5, 1]);
      }
    } finally {
      if (zone === undefined) delete process.env.TZ;
      else process.env.TZ = zone;
    }
  });

  it.each([
    ['its file name, over the choice', 'dev-workspace-login-account-template.zh-CN.csv', 'project-website', 'login-account'],
    ['the choice, for a file named otherwise', 'accounts.csv', 'login-account', 'login-account'],
    ['the choice, for a file naming no official template', 'dev-workspace-nope-template.csv', 'database', 'database'],
  ])('reads a template CSV by %s', async (_, name, chosen, templateId) => {
    const read = await readOfficialTemplateFile(file(name, 'name,username,password\nOps,ops,pw\n'), chosen, 'en-US');
    expect(read.candidates.map((candidate) => candidate.targetTemplateId)).toEqual([templateId]);
  });

  it.each([
    ['a file of another kind', 'accounts.txt', undefined, 'Only official template XLSX or CSV files are supported'],
    ['a CSV named without a template', 'accounts.csv', undefined, 'CSV template filename does not contain a template ID.'],
    ['an unknown template slug', 'dev-workspace-nope-template.csv', undefined, 'Unrecognized official template.'],
  ])('refuses %s', async (_, name, templateId, message) => {
    await expect(readOfficialTemplateFile(file(name, 'name\nx\n'), templateId, 'en-US')).rejects.toThrow(message);
  });

  it('refuses to build a CSV for a template that is not official', () => {
    expect(() => templateCsvText('custom-none', 'en-US')).toThrow('Unrecognized template. Cannot build CSV');
    expect(() => templateCsvFileName('custom-none', 'en-US')).toThrow('Unrecognized template. Cannot export CSV');
  });
});

// Loading the spreadsheet library takes seconds on a busy machine; the timeout only keeps a hang from blocking the run.
describe('official template workbooks', { timeout: 60_000 }, () => {
  it('refuses a file that is no workbook', async () => {
    await expect(readOfficialTemplateFile(file('book.xlsx', 'name\nx\n'), undefined, 'en-US')).rejects.toThrow('Failed to read file');
  });

  it('reads back the workbook it writes, one sample row per template', async () => {
    const bytes = await templateWorkbookBytes('en-US');
    const read = await readOfficialTemplateFile(file('dev-workspace-template.xlsx', bytes), undefined, 'en-US');
    const descriptors = officialTemplateDescriptors('en-US');
    expect(read.delimiter).toBeNull();
    expect(read.candidates.map((candidate) => candidate.targetTemplateId)).toEqual(descriptors.map((descriptor) => descriptor.templateId));
    const website = read.candidates[0]!;
    expect(website).toMatchObject({ sourceKind: 'official-template-xlsx', source: { sheetName: 'project-website', rowNumber: 2 } });
    expect(website.draft).toMatchObject({ name: 'Example site', fields: { url: 'https://www.example.com' } });
  });

  it('reads rows added to a Chinese workbook byte for byte, numbers and dates as text', async () => {
    const { Workbook } = await loadSpreadsheets();
    const workbook = new Workbook();
    await workbook.xlsx.load((await templateWorkbookBytes('zh-CN')).slice().buffer as ArrayBuffer);
    const sheet = workbook.getWorksheet('数据库')!;
    const header = (sheet.getRow(1).values as unknown[]).slice(1) as string[];
    const row: Record<string, unknown> = { 名称: '订单库', 数据库类型: 'postgresql', 主机: 'pg.internal', 端口: 5432, 数据库名: 'orders', 用户名: 'app', 密码: '  two  spaces ', 到期时间: new Date(Date.UTC(2030, 0, 31)) };
    sheet.addRow(header.map((name) => row[name] ?? null));
    workbook.addWorksheet('Notes').addRow(['not a template']);
    const bytes = new Uint8Array(await workbook.xlsx.writeBuffer());

    const read = await readOfficialTemplateFile(file('mine.xlsx', bytes), undefined, 'zh-CN');
    const added = read.candidates.find((candidate) => candidate.draft?.name === '订单库')!;
    expect(added.source).toEqual({ filename: 'mine.xlsx', rowNumber: 3, sheetName: '数据库' });
    expect(added.draft!.expiresAt).toBe(expiryTime('2030-01-31'));
    expect(added.draft!.fields).toMatchObject({ dbType: 'postgresql', host: 'pg.internal', port: 5432, database: 'orders', password: '  two  spaces ' });
    expect(readField(added.draft!, 'filePath')).toBe('');
  });

  it('finds nothing in a workbook without a template sheet', async () => {
    const { Workbook } = await loadSpreadsheets();
    const workbook = new Workbook();
    workbook.addWorksheet('Sheet1').addRow(['name', 'url']);
    const read = await readOfficialTemplateFile(file('other.xlsx', new Uint8Array(await workbook.xlsx.writeBuffer())), undefined, 'en-US');
    expect(read.candidates).toEqual([]);
  });
});
