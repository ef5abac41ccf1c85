import { describe, expect, it } from 'vitest';
import { normalizeItem, PERSONAL_SCOPE } from '../model/normalize';
import { quickAccount, quickSecret, workspaceShortcut } from './quickCopy';

const item = (raw: Record<string, unknown>) => normalizeItem({ name: 'Item', ...raw }, 0, PERSONAL_SCOPE, 1)!;

describe('quick copy', () => {
  it.each([
    ['a login', { type: 'account', templateId: 'login-account', fields: { username: 'ann', password: 'pw' } }, 'ann', ['password', 'pw']],
    ['an OAuth app', { type: 'apikey', templateId: 'oauth-application', fields: { clientId: 'cid', clientSecret: 'cs' } }, 'cid', ['clientSecret', 'cs']],
    ['an access key pair', { type: 'apikey', templateId: 'access-credential', fields: { provider: 'AWS', key: 'AKIA', secret: 'sk' } }, undefined, ['key', 'AKIA']],
    ['a payment provider', { type: 'platform', templateId: 'payment', fields: { provider: 'stripe', metadata: { publishableKey: 'pk', secretKey: 'sk_live' } } }, undefined, ['metadata.secretKey', 'sk_live']],
    ['a mini program', { type: 'platform', templateId: 'social-platform', fields: { provider: 'wechat-miniprogram', metadata: { appId: 'wx1', appSecret: 'as' } } }, 'wx1', ['metadata.appSecret', 'as']],
    ['a website', { type: 'website', templateId: 'project-website', fields: { url: 'https://x.example' } }, undefined, undefined],
  ])('%s copies its account and its secret', (_, raw, account, secret) => {
    const entry = item(raw);
    expect(quickAccount(entry)?.value).toBe(account);
    expect(secret ? [quickSecret(entry)!.key, quickSecret(entry)!.value] : quickSecret(entry)).toEqual(secret);
  });

  it.each([
    [{ key: '/' }, 'search'],
    [{ key: 'f', ctrlKey: true }, 'search'],
    [{ key: 'F', ctrlKey: true, shiftKey: true }, null],
    [{ key: 'n' }, 'add'],
    [{ key: 'c' }, 'copySecret'],
    [{ key: 'u' }, 'copyAccount'],
    [{ key: 'c', ctrlKey: true }, null],
    [{ key: 'n', altKey: true }, null],
  ])('%j is %s', (event, shortcut) => {
    expect(workspaceShortcut({ ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...event })).toBe(shortcut);
  });
});
