import { describe, expect, it } from 'vitest';
import { readField } from '../model/fieldValues';
import { isSensitiveFieldKey, SECRET_FIELDS_FIELD } from '../model/sensitiveFields';
import { normalizeItem, PERSONAL_SCOPE } from '../model/normalize';
import { OTP_FIELD_KEY } from '../otp/totp';
import { detailRows } from '../views/detailModel';
import type { ItemDraft } from '../model/types';
import { getTemplate } from '../templates/templateCatalogue';
import type { ImportCandidate } from './importCandidates';
import { readPasswordCsv } from './passwordCsv';

const file = (name: string, text: string) => ({ name, bytes: new TextEncoder().encode(text) });

/** Every non-secret text value of a draft, for checking that no secret leaked into one. */
function shownValues(draft: ItemDraft): string[] {
  const template = getTemplate(draft.templateId, 'en-US');
  const secret = (key: string) => template?.fields.find((field) => field.key === key)?.secret || isSensitiveFieldKey(key);
  return [
    String(draft.name),
    ...Object.entries(draft.fields ?? {})
      .filter(([key]) => !secret(key))
      .map(([, value]) => JSON.stringify(value)),
  ];
}

const BITWARDEN = [
  '\uFEFFfolder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp',
  'Work,,login,Mail,"first line\r\nsecond line","PIN: 0042\nRecovery: alpha beta",0,"https://mail.example.com,https://webmail.example.com\nhttps://m.example.com",alice@example.com,"  pass, with edges  ",otpauth://totp/Mail:alice?secret=JBSWY3DPEHPK3PXP',
  ',,card,Visa,,,0,,,,',
  ',,login,,,,0,https://shop.example.org/login,bob,hunter2,',
  ',,login,Empty,only a note,,0,,,,',
].join('\r\n');

describe('password-manager exports', () => {
  it('reads a Bitwarden export with a BOM, CRLF and quoted line breaks, keeping secrets exact and secret', () => {
    const read = readPasswordCsv(file('bitwarden_export.csv', BITWARDEN), 'auto', 'en-US');
    expect(read).toMatchObject({ source: 'password-csv', delimiter: ',' });
    const [mail, card, shop, empty] = read.candidates as [ImportCandidate, ImportCandidate, ImportCandidate, ImportCandidate];

    expect(mail).toMatchObject({
      id: 'password:bitwarden:bitwarden_export.csv:2',
      source: { provider: 'bitwarden', rowNumber: 2 },
      targetTemplateId: 'login-account',
      providedFields: ['name', 'loginUrl', 'username', 'password', 'systemName', 'note', OTP_FIELD_KEY, SECRET_FIELDS_FIELD],
    });
    const draft = mail.draft!;
    expect(draft).toMatchObject({ name: 'Mail', type: 'account', templateId: 'login-account' });
    expect(draft.fields).toMatchObject({
      accountType: 'custom',
      loginUrl: 'https://mail.example.com',
      username: 'alice@example.com',
      password: '  pass, with edges  ',
      systemName: 'Work',
      mfaNote: '',
      [OTP_FIELD_KEY]: 'otpauth://totp/Mail:alice?secret=JBSWY3DPEHPK3PXP',
      [SECRET_FIELDS_FIELD]: 'PIN: 0042\nRecovery: alpha beta',
      note: 'first line\r\nsecond line\nOther URLs:\nhttps://webmail.example.com\nhttps://m.example.com',
    });
    for (const shown of shownValues(draft)) {
      expect(shown).not.toContain('JBSWY3DPEHPK3PXP');
      expect(shown).not.toContain('0042');
      expect(shown).not.toContain('pass, with edges');
    }

    expect(card).toMatchObject({ draft: null, targetType: 'account', unsupportedReason: 'Bitwarden card records are not supported yet' });
    expect(shop.draft).toMatchObject({ name: 'shop.example.org', fields: { username: 'bob', password: 'hunter2' } });
    expect(shop.providedFields).toEqual(['name', 'loginUrl', 'username', 'password']);
    expect(empty).toMatchObject({ draft: null, unsupportedReason: 'Bitwarden login records are missing an importable URL, account, or password' });
  });

  it('reads a Chrome export saved again by a spreadsheet with ";"', () => {
    const text = 'name;url;username;password;note\r\n;https://git.example.net/;dev;" s3cret;x ";\r\nSpaces;;;   ;\r\nNothing;;;;\r\n';
    const read = readPasswordCsv(file('Chrome Passwords.csv', text), 'auto', 'en-US');
    expect(read.delimiter).toBe(';');
    expect(read.candidates[0]!.draft).toMatchObject({ name: 'git.example.net', fields: { loginUrl: 'https://git.example.net/', password: ' s3cret;x ' } });
    expect(read.candidates[1]!.draft).toMatchObject({ name: 'Spaces', fields: { password: '   ' } });
    expect(read.candidates[2]).toMatchObject({
      draft: null,
      unsupportedReason: 'Chrome records are missing an importable login URL, account, or password',
    });
  });

  it('reads a 1Password export: the one-time password as a secret, tags in the note, extra columns as secret fields', () => {
    const text = 'Title,Url,Username,Password,OTPAuth,Favorite,Archived,Tags,Notes,Security answer\nBank,bank.example.com,carol,pw,otpauth://totp/Bank?secret=GEZDGNBVGY3TQOJQ,false,false,finance,call first,blue whale\n';
    const [bank] = readPasswordCsv(file('1PasswordExport.csv', text), 'auto', 'en-US').candidates;
    expect(bank!.source.provider).toBe('1password');
    expect(bank!.draft!.fields).toMatchObject({
      loginUrl: 'bank.example.com',
      note: 'call first\nfinance',
      [OTP_FIELD_KEY]: 'otpauth://totp/Bank?secret=GEZDGNBVGY3TQOJQ',
      [SECRET_FIELDS_FIELD]: 'Security answer: blue whale',
    });
    expect(readField(bank!.draft!, 'mfaNote')).toBe('');
  });

  it.each([
    [
      'Bitwarden',
      'folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,login_password,login_totp,collections,organizationId,login_fido2Credentials\n' +
        'Work,1,login,Mail,,,1,https://mail.example.com,alice,mail-pw,,Engineering,3f1c-org,"[{""credentialId"":""cred-7Q"",""keyValue"":""pk-9Z""}]"\n',
      { collections: 'Engineering', organizationId: '3f1c-org', reprompt: '1' },
      'login_fido2Credentials',
    ],
    [
      '1Password',
      'Title,Website,Url,Username,Password,Favorite,Archived,Notes\nBank,bank.example.com,old-bank.example.com,carol,bank-pw,true,true,\n',
      { Url: 'old-bank.example.com', Archived: 'true' },
      undefined,
    ],
    [
      'Chrome',
      'name,title,url,link,username,password,note,notes\nShop,Shop admin,https://shop.example,https://shop.example/admin,dave,shop-pw,first note,second note\n',
      { title: 'Shop admin', link: 'https://shop.example/admin', note: 'first note' },
      undefined,
    ],
  ])('a %s export keeps every column no field takes in the metadata, secrets masked, and stars a favourite', (provider, text, kept, secretColumn) => {
    const [candidate] = readPasswordCsv(file('export.csv', text), 'auto', 'en-US').candidates;
    const draft = candidate!.draft!;
    expect(readField(draft, 'metadata')).toMatchObject(kept);
    expect(candidate!.providedFields).toContain('metadata');
    expect(draft.favorite).toBe(provider === 'Chrome' ? undefined : true);
    // Every cell of the row is somewhere in the draft, but for a starred or default marker.
    const [header, row] = text.trim().split('\n').map((line) => line.split(/,(?=(?:[^"]*"[^"]*")*[^"]*$)/));
    const everything = JSON.stringify(draft);
    header!.forEach((column, index) => {
      const cell = row![index]!.replace(/^"|"$/g, '').replace(/""/g, '"');
      if (!cell || /^(?:favorite|type)$/i.test(column)) return;
      expect(everything, `${column} kept`).toContain(JSON.stringify(cell).slice(1, -1));
    });
    if (secretColumn) {
      const item = normalizeItem(draft, 0, PERSONAL_SCOPE, 1)!;
      const rows = detailRows(item, getTemplate(item.templateId, 'en-US'), isSensitiveFieldKey);
      expect(rows.find((entry) => entry.key === `metadata.${secretColumn}`)).toMatchObject({ secret: true, value: expect.stringContaining('pk-9Z') });
      for (const entry of rows.filter((shown) => !shown.secret)) expect(entry.value).not.toContain('pk-9Z');
    }
  });

  it('names no provider it cannot recognise', () => {
    expect(() => readPasswordCsv(file('export.csv', 'site,login,secret\nx,y,z\n'), 'auto', 'en-US')).toThrow(
      'No source detected. Please choose a CSV exported from Chrome, Bitwarden, or 1Password',
    );
    expect(() => readPasswordCsv(file('export.csv', 'site,login,secret\nx,y,z\n'), 'auto', 'zh-CN')).toThrow(
      '未识别到来源，请选择 Chrome、Bitwarden 或 1Password 导出的 CSV',
    );
  });
});
