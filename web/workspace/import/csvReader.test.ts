import { describe, expect, it } from 'vitest';
import { csvCell, detectDelimiter, readCsv } from './csvReader';

describe('CSV reading', () => {
  it.each([
    [',', '\uFEFFname,password,note\r\n"Mail"," a,b ","line one\r\nline two"\r\nShop,  pw  ,"say ""hi"""\r\n'],
    [';', '\uFEFFname;password;note\r\n"Mail";" a,b ";"line one\r\nline two"\r\nShop;  pw  ;"say ""hi"""\r\n'],
  ])('with "%s": drops the byte-order mark and keeps every cell byte for byte', (delimiter, text) => {
    const table = readCsv(text);
    expect(table.delimiter).toBe(delimiter);
    expect(table.header).toEqual(['name', 'password', 'note']);
    expect(table.records).toEqual([
      { rowNumber: 2, values: { name: 'Mail', password: ' a,b ', note: 'line one\r\nline two' } },
      { rowNumber: 3, values: { name: 'Shop', password: '  pw  ', note: 'say "hi"' } },
    ]);
  });

  it('picks ";" only when the first non-blank line has more of them than ","', () => {
    expect(detectDelimiter('\n\na;b;c,d\n')).toBe(';');
    expect(detectDelimiter('a;b,c\n')).toBe(',');
    expect(detectDelimiter('"x;y;z",b\n')).toBe(',');
  });

  it('names empty header cells, drops blank rows and takes cells beyond the header', () => {
    const table = readCsv('url,,user\n\n , , \nhttps://a.example,x,alice,extra\n');
    expect(table.header).toEqual(['url', 'field_2', 'user']);
    expect(table.records).toEqual([{ rowNumber: 2, values: { url: 'https://a.example', field_2: 'x', user: 'alice', field_4: 'extra' } }]);
  });

  it('keeps a "__proto__" header as a plain column', () => {
    const [record] = readCsv('__proto__,name\npolluted,ok\n').records;
    expect(Object.getPrototypeOf(record!.values)).toBeNull();
    expect(record!.values.__proto__).toBe('polluted');
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it('writes cells that read back unchanged', () => {
    const cells = ['plain', 'a,b', 'say "hi"', 'two\nlines', ' edge '];
    const table = readCsv(`${cells.map((_, index) => `c${index}`).join(',')}\n${cells.map(csvCell).join(',')}\n`);
    expect(Object.values(table.records[0]!.values)).toEqual(cells);
  });
});
