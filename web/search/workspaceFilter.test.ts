import { describe, expect, it } from 'vitest';
import { normalizeItem, PERSONAL_SCOPE } from '../workspace/model/normalize';
import type { WorkspaceItem } from '../workspace/model/types';
import { entrySearchText, filterWorkspaceEntries, holdsSecret, lastUsedTime } from './workspaceFilter';

function item(raw: Record<string, unknown>): WorkspaceItem {
  return normalizeItem({ name: 'Item', createdAt: 1, ...raw }, 0, PERSONAL_SCOPE, 1)!;
}

const cache = item({ id: 'cache', type: 'database', templateId: 'cache-service', name: 'Sessions', tags: ['hot'], fields: { host: 'cache.internal', password: 'hunter2' } });
const shop = item({ id: 'shop', type: 'website', templateId: 'project-website', name: '商城官网', environment: 'testing', fields: { url: 'https://shop.example' }, relatedDocIds: ['doc-live', 'doc-gone'] });
const pay = item({ id: 'pay', type: 'platform', templateId: 'payment', name: 'Checkout', fields: { provider: 'wechat-pay', metadata: { mchId: 'MCH-778', apiv3Key: 'v3-secret-value' } } });
const loose = item({ id: 'loose', type: 'mystery', templateId: '', name: 'Legacy', fields: { password: 'legacy-pass', region: 'eu-west' } });
const emptySecret = item({ id: 'empty', type: 'account', templateId: 'login-account', name: 'No password yet', fields: { username: 'bob', password: '' } });
const imported = item({ id: 'imported', type: 'account', templateId: 'login-account', name: 'Mail', fields: { username: 'ann', secretFields: 'recovery: 7f3-recovery-code', password2: 'second-pass' } });
const gone = item({ id: 'gone', type: 'website', templateId: 'project-website', name: 'Old docs', fields: { url: 'https://old.example' }, relatedDocIds: ['doc-gone'] });
// What a pasted .env kept beside a database's fields, under the names it was written with.
const pasted = item({
  id: 'pasted',
  type: 'database',
  templateId: 'database',
  name: 'App DB',
  fields: {
    host: 'db.internal',
    metadata: {
      REDIS_HOST: 'redis.internal',
      STRIPE_SK: 'stripe-sk-value',
      DJANGO_SK: 'django-sk-value',
      SESSION_SALT: 'salt-value',
      APP_KEY: 'app-key-value',
      MAIL_PASS: 'mail-pass-value',
      // A secret's name with a number, a version, an environment, an encoding or an age after it is still a secret's.
      ENCRYPTION_KEY_1: 'numbered-key-value',
      MASTER_KEY_V2: 'versioned-key-value',
      STRIPE_SK_TEST: 'test-sk-value',
      HMAC_KEY_B64: 'encoded-key-value',
      APP_KEY_OLD: 'old-key-value',
      // Where a key lives, and which one it is, are no secrets.
      SSL_KEY_PATH: '/etc/ssl/private/app.key',
      SIGNING_KEY_ID: 'kid-2024-07',
    },
    dbPwd: 'loose-pwd-value',
  },
});
const all = [cache, shop, pay, loose, emptySecret, imported, gone, pasted];

const names = (entries: WorkspaceItem[]) => entries.map((entry) => entry.id);

describe('workspace entry search', () => {
  it.each([
    ['  ', ['cache', 'shop', 'pay', 'loose', 'empty', 'imported', 'gone', 'pasted']],
    ['redis.internal', ['pasted']],
    ['REDIS', ['cache', 'pasted']],
    ['缓存', ['cache']],
    ['hot', ['cache']],
    ['cache.internal', ['cache']],
    ['商城', ['shop']],
    ['testing', ['shop']],
    ['数据库', ['cache', 'pasted']],
    ['微信支付', ['pay']],
    ['mch-778', ['pay']],
    ['eu-west', ['loose']],
    ['mystery', ['loose']],
    ['specs/api.md', ['shop']],
    ['/etc/ssl/private', ['pasted']],
    ['kid-2024', ['pasted']],
  ])('%j finds %j', (query, expected) => {
    const docTitles = new Map([['doc-live', 'specs/api.md']]);
    expect(names(filterWorkspaceEntries(all, query, 'all', { docTitles, language: 'zh-CN' }))).toEqual(expected);
  });

  it('never matches a secret value, in template fields, loose fields or provider fields', () => {
    const pastedSecrets = ['stripe-sk-value', 'django-sk-value', 'salt-value', 'app-key-value', 'mail-pass-value', 'loose-pwd-value', 'numbered-key-value', 'versioned-key-value', 'test-sk-value', 'encoded-key-value', 'old-key-value'];
    for (const secret of ['hunter2', 'legacy-pass', 'v3-secret-value', '7f3-recovery-code', 'second-pass', ...pastedSecrets]) {
      expect(filterWorkspaceEntries(all, secret, 'all', { language: 'en-US' })).toEqual([]);
    }
  });

  it('finds an entry again after it is replaced with a new name', () => {
    expect(entrySearchText(cache, undefined, 'en-US')).toContain('sessions');
    const renamed = { ...cache, name: 'Queues' };
    expect(names(filterWorkspaceEntries([renamed], 'queues', 'all', { language: 'en-US' }))).toEqual(['cache']);
  });
});

describe('filter modes', () => {
  it('"secrets" keeps entries with a non-empty secret, with or without a template, also one kept beside the template fields', () => {
    expect(names(filterWorkspaceEntries(all, '', 'secrets', { language: 'en-US' }))).toEqual(['cache', 'pay', 'loose', 'imported', 'pasted']);
    expect(holdsSecret(emptySecret)).toBe(false);
    expect(holdsSecret(item({ type: 'x', templateId: '', fields: { metadata: { anything: 'v' } } }))).toBe(true);
    expect(holdsSecret(item({ type: 'platform', templateId: 'payment', fields: { provider: 'wechat-pay', metadata: { mchId: 'public' } } }))).toBe(false);
  });

  it('"docs" keeps entries with a linked document, only live ones when the live set is given', () => {
    expect(names(filterWorkspaceEntries(all, '', 'docs', { language: 'en-US' }))).toEqual(['shop', 'gone']);
    expect(names(filterWorkspaceEntries(all, '', 'docs', { liveDocIds: new Set(['doc-live']), language: 'en-US' }))).toEqual(['shop']);
  });

  it('"recent" orders by this device\'s last use, else last access, update and creation', () => {
    const a = { ...item({ id: 'a', type: 'website' }), updatedAt: 10 };
    const b = { ...item({ id: 'b', type: 'website' }), updatedAt: 30 };
    const c = { ...item({ id: 'c', type: 'website' }), updatedAt: 20, lastAccessedAt: 40 };
    const used = new Map([['a', 50]]);
    expect(names(filterWorkspaceEntries([a, b, c], '', 'recent', { lastUsedAt: (entry) => used.get(entry.id), language: 'en-US' }))).toEqual(['a', 'c', 'b']);
    expect(lastUsedTime(c)).toBe(40);
    expect(lastUsedTime(c, 99)).toBe(99);
  });
});
