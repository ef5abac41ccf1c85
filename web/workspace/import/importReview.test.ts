import { describe, expect, it } from 'vitest';
import { normalizeItem, projectScope } from '../model/normalize';
import type { ItemDraft, WorkspaceItem } from '../model/types';
import type { ImportCandidate } from './importCandidates';
import { executeImport, importPlan, planText, resolveAllDuplicates, reviewCandidates, setResolution } from './importReview';
import { readOfficialTemplateFile } from './officialTemplates';
import { readPasswordCsv } from './passwordCsv';
import { readStructuredConfig } from './structuredConfig';

const file = (name: string, text: string) => ({ name, bytes: new TextEncoder().encode(text) });

function existing(id: string, draft: ItemDraft): WorkspaceItem {
  return normalizeItem({ ...draft, id }, 0, projectScope('p1'), 1_700_000_000_000)!;
}

const ORDERS_DB = existing('db-1', {
  name: 'Orders',
  type: 'database',
  templateId: 'database',
  relatedDocIds: ['spec-doc'],
  fields: { dbType: 'postgresql', host: 'pg.internal', port: 5432, database: 'orders', username: 'app', password: 'old-pw', note: 'primary' },
});
const MAIL_LOGIN = existing('acc-1', {
  name: 'Mail',
  type: 'account',
  templateId: 'login-account',
  fields: { loginUrl: 'https://mail.example.com', username: 'ops', password: 'x' },
});

async function databaseRows(rows: string[]): Promise<ImportCandidate[]> {
  const header = 'name,dbType,host,port,database,username,password,relatedDocIds';
  const read = await readOfficialTemplateFile(file('dev-workspace-database-template.csv', [header, ...rows].join('\n')), undefined, 'en-US');
  return read.candidates;
}

describe('import review', () => {
  it('holds a strong duplicate for a decision, lets potential duplicates through, and skips what cannot be imported', async () => {
    const candidates = await databaseRows([
      'Orders copy,postgresql,PG.internal,5432,orders,APP,new-pw,',
      'orders,mysql,mysql.internal,3306,shop,shop,pw,',
      'Broken,mysql,,3306,shop,,pw,',
    ]);
    const chrome = readPasswordCsv(file('chrome.csv', 'name,url,username,password\nEmpty,,,\n'), 'chrome', 'en-US').candidates;
    const items = reviewCandidates([...candidates, ...chrome], [ORDERS_DB, MAIL_LOGIN], 'en-US');
    const [strong, potential, broken, unsupported] = items;

    expect(strong).toMatchObject({
      status: 'valid',
      resolution: null,
      targetItemId: 'db-1',
      duplicate: { kind: 'strong', itemId: 'db-1', message: 'Duplicates existing config “Orders”' },
      summary: 'Database · Orders copy · PG.internal:5432 · orders · APP',
    });
    expect(potential).toMatchObject({ status: 'valid', resolution: 'create', duplicate: { kind: 'potential' } });
    expect(potential!.issues.map((issue) => issue.code)).toEqual(['potential-duplicate']);
    expect(broken).toMatchObject({ status: 'invalid', resolution: 'skip' });
    expect(broken!.issues.filter((issue) => issue.severity === 'error').map((issue) => issue.message)).toEqual([
      'Please fill in Host',
      'Please fill in Username',
    ]);
    expect(unsupported).toMatchObject({ status: 'unsupported', resolution: 'skip', previewFields: [] });
    expect(unsupported!.summary).toBe('Chrome records are missing an importable login URL, account, or password');

    expect(importPlan(items)).toEqual({ createCount: 1, updateCount: 0, skipCount: 2, pendingCount: 1, canExecute: false });
    const decided = setResolution(items, strong!.id, 'update');
    expect(decided[0]).toMatchObject({ resolution: 'update', targetItemId: 'db-1' });
    const plan = importPlan(decided);
    expect(plan).toMatchObject({ createCount: 1, updateCount: 1, skipCount: 2, canExecute: true });
    expect(planText(plan, 'zh-CN')).toBe('计划：新增 1，更新 1，跳过 2');
  });

  it('updates every strong duplicate at once but leaves potential ones to be created', async () => {
    const items = reviewCandidates(await databaseRows(['A,postgresql,pg.internal,5432,orders,app,pw,', 'orders,mysql,other,3306,x,y,z,']), [ORDERS_DB], 'en-US');
    const resolved = resolveAllDuplicates(items, 'update');
    expect(resolved.map((item) => item.resolution)).toEqual(['update', 'create']);
    expect(resolveAllDuplicates(items, 'skip').map((item) => item.resolution)).toEqual(['skip', 'skip']);
  });

  it('previews values masked where they are secret, with the existing values beside them', async () => {
    const [item] = reviewCandidates(await databaseRows(['Orders,postgresql,pg.internal,5432,orders,app,new-pw,doc-9']), [ORDERS_DB], 'en-US');
    const preview = Object.fromEntries(item!.previewFields.map((field) => [field.key, field]));
    expect(preview.password).toMatchObject({ label: 'Password', newValue: 'new-pw', oldValue: 'old-pw', sensitive: true, changed: true });
    expect(preview.host).toMatchObject({ newValue: 'pg.internal', oldValue: 'pg.internal', sensitive: false, changed: false });
    expect(preview.relatedDocIds).toMatchObject({ label: 'Linked docs', newValue: 'doc-9', oldValue: 'spec-doc' });
  });

  it('previews a config file’s extra values one by one, each secret masked on its own', () => {
    const env = 'DB_HOST=db.internal\nDB_NAME=shop\nDB_USER=app\nDB_PASSWORD=db-pw\nREDIS_HOST=cache.internal\nREDIS_PASSWORD=cache-pw\nSTRIPE_SK=sk_test_0123456789abcdef';
    const [item] = reviewCandidates(readStructuredConfig(file('.env', env), 'en-US').candidates, [], 'en-US');
    const preview = Object.fromEntries(item!.previewFields.map((field) => [field.key, field]));
    expect(preview['metadata.REDIS_HOST']).toMatchObject({ newValue: 'cache.internal', sensitive: false });
    expect(preview['metadata.REDIS_PASSWORD']).toMatchObject({ newValue: 'cache-pw', sensitive: true });
    expect(preview['metadata.STRIPE_SK']).toMatchObject({ sensitive: true });
    expect(preview.metadata).toBeUndefined();
  });

  it('an update from a row with columns of its own adds them to the metadata and keeps what the item held', async () => {
    const pay = existing('pay-1', { name: 'Checkout', type: 'platform', templateId: 'payment', fields: { provider: 'stripe', metadata: { secretKey: 'sk_live_1' } } });
    const header = 'name,provider,Region';
    const read = await readOfficialTemplateFile(file('dev-workspace-payment-template.csv', `${header}\nCheckout,stripe,eu\n`), undefined, 'en-US');
    const reviewed = reviewCandidates(read.candidates, [pay], 'en-US');
    const [item] = setResolution(reviewed, reviewed[0]!.id, 'update');
    const updates: [string, ItemDraft][] = [];
    await executeImport([item!], { addItems: async () => [], updateItem: async (id, changes) => void updates.push([id, changes]), findItem: () => pay });
    expect(updates).toEqual([['pay-1', expect.objectContaining({ fields: expect.objectContaining({ metadata: { secretKey: 'sk_live_1', Region: 'eu' } }) })]]);
  });

  it('a MySQL row needs no SQLite file path', async () => {
    const [item] = reviewCandidates(await databaseRows(['Shop,mysql,mysql.internal,3306,shop,shop,pw,']), [], 'en-US');
    expect(item!.issues).toEqual([]);
    expect(item!.status).toBe('valid');
  });

  it('a row with only a new password can update the item it names, never create one, and changes only that value', async () => {
    const read = await readOfficialTemplateFile(
      file('dev-workspace-database-template.csv', 'name,host,password\nOrders,,   \nNobody,,pw\n'),
      undefined,
      'en-US',
    );
    const [rotation, stray] = reviewCandidates(read.candidates, [ORDERS_DB], 'en-US');
    expect(rotation).toMatchObject({ status: 'valid', updateOnly: true, resolution: null, targetItemId: 'db-1', duplicate: { kind: 'potential' } });
    expect(rotation!.issues.map((issue) => [issue.severity, issue.message])).toEqual([
      ['warning', 'Lacks fields a new config needs, so it can only update the existing config “Orders”'],
    ]);
    expect(stray).toMatchObject({ status: 'invalid', updateOnly: false, resolution: 'skip' });

    const review = [rotation!, stray!];
    expect(importPlan(review)).toMatchObject({ pendingCount: 1, canExecute: false });
    expect(setResolution(review, rotation!.id, 'create')[0]!.resolution).toBeNull();
    expect(resolveAllDuplicates(review, 'create')[0]!.resolution).toBeNull();
    const decided = resolveAllDuplicates(review, 'update');
    expect(importPlan(decided)).toMatchObject({ updateCount: 1, skipCount: 1, canExecute: true });

    const updates: [string, ItemDraft][] = [];
    const outcome = await executeImport(decided, {
      addItems: async () => expect.unreachable('nothing is created'),
      updateItem: async (id, changes) => void updates.push([id, changes]),
      findItem: (id) => (id === ORDERS_DB.id ? ORDERS_DB : undefined),
    });
    expect(outcome).toEqual({ created: 0, updated: 1, skipped: 1 });
    expect(updates).toEqual([['db-1', { name: 'Orders', fields: { ...ORDERS_DB.fields, password: '   ' } }]]);
  });

  it('counts a secret of spaces as given and a plain value of spaces as missing', async () => {
    const header = 'name,username,password,loginUrl';
    const read = await readOfficialTemplateFile(
      file('dev-workspace-login-account-template.csv', `${header}\nSpaces,ops,"   ",\nBlank user,"  ",pw,\n`),
      undefined,
      'en-US',
    );
    const [spaces, blank] = reviewCandidates(read.candidates, [], 'en-US');
    expect(spaces).toMatchObject({ status: 'valid', resolution: 'create', issues: [] });
    expect(blank!.status).toBe('invalid');
    expect(blank!.issues[0]!.message).toBe('Please fill in Username');
  });
});
