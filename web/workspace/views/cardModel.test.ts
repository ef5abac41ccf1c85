import { describe, expect, it } from 'vitest';
import type { WorkspaceItem } from '../model/types';
import { testItem } from '../testing/workspaceFactories';
import { cardSummary, statusTone } from './cardModel';

const item = (type: string, fields: WorkspaceItem['fields']) => testItem('i', type, { name: 'n', fields });

describe('card summary', () => {
  it.each([
    ['database', { host: 'db.internal', port: 5432, database: 'orders', password: 'hunter2' }, 'db.internal:5432 · orders'],
    ['database', { dbType: 'sqlite', filePath: '/data/app.db' }, '/data/app.db'],
    ['server', { host: '10.0.0.2', port: '', privateKey: '-----BEGIN' }, '10.0.0.2'],
    ['account', { loginUrl: 'https://app.example.com', username: 'ops', password: 'x' }, 'https://app.example.com · ops'],
    ['apikey', { provider: 'Stripe', key: 'sk_live', secret: 's' }, 'Stripe'],
    ['legacy', { url: 'https://x' }, ''],
  ])('of a %s item %j reads %j and never shows a secret', (type, fields, summary) => {
    expect(cardSummary(item(type, fields))).toBe(summary);
  });
});

describe('status tone', () => {
  it.each([
    ['active', 'normal'],
    ['expiring', 'warning'],
    ['expired', 'warning'],
    ['rotation-due', 'warning'],
    ['disabled', 'muted'],
  ] as const)('%s is %s', (status, tone) => {
    expect(statusTone(status)).toBe(tone);
  });
});
